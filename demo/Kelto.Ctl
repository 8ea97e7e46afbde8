; Kelto.Ctl of the demo BBS "Keltora Demo BBS".
; Paths are relative to this directory; on a real system they are the
; BBS's own (DOS paths in any case work too).

areafile     AREA.DAT          ; the BBS area setup
origin       Keltora Demo BBS
maxseclevel  10                ; the SYSOP file area (level 100) stays private
maxfinds     20
minwild      2
minsubs      3
defaultage   7                 ; first /NFA run looks a week back
newfilelistage 30
searchcontinuations            ; words in a FILE_ID.DIZ box below an entry are found too
filelistheader listhead.txt
htmllisting  ALLFILES.HTM      ; /ALL also writes the file list as a web page
netmail      msg/netmail squish

group public  *,!SYSOP*
group games   GAMES

; A Squish echo area; replies are posted into the area itself.
findarea Squish filefind
  basename   msg/find
  msgtype    squish
  address    2:280/100
  group      public
end

; A *.MSG echo area (a directory of N.msg files).
findarea MSG filefind
  basename   msg/findmsg
  msgtype    fido
  address    2:280/100
end

; Requests here are answered by netmail to the requester.
findarea Netmail filefind
  basename   msg/findnet
  msgtype    squish
  address    2:280/100.1
  netreply
end

newfilesarea
  basename   msg/newfiles
  msgtype    squish
  address    2:280/100
  minfiles   2
end

; Games only, and only when there are at least five new ones.
newfilesarea
  basename   msg/newgames
  msgtype    squish
  address    2:280/100
  minfiles   5
  group      games
end
