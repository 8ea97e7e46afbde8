findarea
basename b
address 2:280
end
