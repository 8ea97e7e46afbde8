findarea Files
basename a
address 2:280
replyarea ab
end
newfilesarea
msgtype jam
basename b
minfiles five
end
group net A*, B*
consolecharset utf-8
searchaccents
findarea X
