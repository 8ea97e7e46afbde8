newfilesarea
 minfiles 2
end
findarea
