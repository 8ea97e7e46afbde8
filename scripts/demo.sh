#!/bin/bash
# Builds the demo BBS from its readable sources in demo/ into demo-run/ and
# shows Kelto's three run modes on it.
# usage: scripts/demo.sh BUILD_DIR
# KELTO, KELTOOL and DEMO_RUN name other programs (installed ones) and
# another directory for the demo BBS.
set -euo pipefail
build=$(cd "$1" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
kelto=${KELTO:-$build/kelto}
keltool=${KELTOOL:-$build/tools/keltool/keltool}
run=${DEMO_RUN:-$root/demo-run}
export TZ=${TZ:-UTC}

# Kelto writes CP437; show it as UTF-8 where its output goes through a pipe.
utf8() { iconv -f CP437 -t UTF-8; }

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }

rm -rf "$run"
cp -r "$root/demo" "$run"
cd "$run"

step "Building the BBS: AREA.DAT, the files, the compiled file lists"
"$keltool" areas build areas.txt AREA.DAT
while read -r path size days; do
  case "$path" in ''|'#'*) continue ;; esac
  head -c "$size" /dev/zero | tr '\0' 'K' > "$path"
  touch -d "@$(( $(date +%s) - days * 86400 ))" "$path"
done < files.txt
# The games area as the BBS's Linux port compiles it (68-byte records), the
# others as the DOS and OS/2 builds do.
for list in files/util/FILES.BBS files/games/FILES.BBS files/docs/docs.lst files/sysop/FILES.BBS; do
  layout=()
  [ "$list" = files/games/FILES.BBS ] && layout=(--linux)
  "$keltool" files compile "${layout[@]}" "$list" "$(dirname "$list")/"
done
ls -l AREA.DAT files/*/*.DAT

step "Posting file-find requests"
# The netmail area exists on every BBS; the demo's starts with one message.
echo "Welcome to the demo BBS." |
  "$keltool" msg post --netmail squish msg/netmail --from Sysop --to Sysop --subject Welcome \
    --orig 2:280/100 --dest 2:280/100 --text - >/dev/null
while IFS='|' read -r type area from addr to subject; do
  case "$type" in ''|'#'*) continue ;; esac
  echo "$from -> $to in $area: $subject"
  echo "Please look for: $subject" |
    "$keltool" msg post "$type" "$area" --from "$from" --to "$to" --subject "$subject" \
      --orig "$addr" --dest 2:280/100 --attr 0 --text -
done < requests/requests.txt

step "kelto  (the file finder answers the requests)"
"$kelto" | utf8

step "The replies"
for area in "squish msg/find" "msg msg/findmsg"; do
  set -- $area
  "$keltool" msg list "$1" "$2"
done
"$keltool" msg show squish msg/find 3
"$keltool" msg list --netmail squish msg/netmail
"$keltool" msg show --netmail squish msg/netmail 2

step "kelto once more: every request has been answered already"
"$kelto" | utf8 | tail -n 8

step "kelto /NFA  (new-files announcement)"
"$kelto" /NFA | utf8
"$keltool" msg show squish msg/newfiles 1

step "kelto /NFA again: nothing new since the last announcement"
"$kelto" /NFA | utf8 | grep -e 'Search completed' -e 'Done'

step "kelto /ALL  (ALLFILES.LST and NEWFILES.LST)"
"$kelto" /ALL | utf8 | tail -n 3
echo "--- ALLFILES.LST (shown as UTF-8)"
utf8 < ALLFILES.LST | tr -d '\r' | sed -n '1,40p'
echo "--- NEWFILES.LST (shown as UTF-8)"
utf8 < NEWFILES.LST | tr -d '\r' | sed -n '8,40p'

step "kelto --check  (Kelto.Ctl and the area setup checked, nothing written)"
"$kelto" --check | utf8 | tail -n 14

step "kelto --quiet  (as from cron: only problems are shown; here there are none)"
{ "$kelto" --quiet && status=0 || status=$?; echo "(exit status $status)"; } | utf8

step "KELTO.LOG"
tr -d '\r' < KELTO.LOG

echo
echo "The demo BBS stays in $run for a look around."
