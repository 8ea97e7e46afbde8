areafile C:\MAX\AREA.DAT
headerfile hdr.txt ; the header
origin: Keltora BBS, the home of Kelto
maxseclevel 50
maxfinds 30
minwild 3
minsubs 4
killsent
replaceextension
searchcontinuations
skiplocal
replywithquery
maxrequestage 14
dontallowfuture
defaultage 10
newfilelistage 45
newfilefrom Sysop of Keltora
newfileto All
newfilesubject New files this week # and a comment
skipname FILES.BBS
skipname DESCRIPT.ION
filelistheader C:\MAX\HEADER.TXT
busyfile /var/spool/fido/crashmail.prefs.busy
busyfile C:\FIDO\HPT.LCK
netmail C:\MAX\NETMAIL msg
group all: *
group nosys *,!SYSOP*,!PRIV?
findarea Replies
  basename C:\MAX\MSG\FIND
  msgtype Squish
  address 2:280/100.7
  replyarea C:\MAX\MSG\REPLIES
  replyatype Squish
  group nosys
end
findarea Net
  basename /bbs/msg/findnet
  netreply
  address 21:1/101
  group unknown
END
newfilesarea
  basename /bbs/msg/newfiles
  msgtype fido
  address 2:280/100
  minfiles 3
  group all
end
