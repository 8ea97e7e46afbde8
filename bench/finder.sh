#!/bin/bash
# The file finder over a large synthetic file base, run as cron runs it
# (--quiet, no TZ): whole kelto runs timed beside the least work the job
# needs (bench/leastwork.c: the FILES.BBS lists read, and for a common word
# the download directories' listings too, then as many bytes as the replies
# take appended to the area's .sqd and .sqi and both synced, as kelto syncs
# them) and beside grep over the same lists, alternating run by run
# (bench/alternate.py); the ratios of the medians, and kelto's peak memory
# at two sizes of file base.
#
# Cases:
#   one request, a rare substring term    vs grep -c -i -F TERM
#   one request, a wildcard term          vs grep -c -i -F PREFIX
#   one request whose term is on about a fifth of all lines, every one of
#   those files absent from the disk      vs grep -c -i -F TERM
#   100 requests with different terms     vs one grep -c -F and one grep -c -i -F
#                                         with the 100 terms
#   1,000 requests with different terms   the same with the 1,000 terms
#
# usage: bench/finder.sh BUILD_DIR [AREAS] [ENTRIES]
#   defaults: 1000 areas of 1000 entries; the small size for the memory
#   comparison has a tenth of the areas.
set -euo pipefail
build=$(cd "$1" && pwd)
areas=${2:-1000}
entries=${3:-1000}
small_areas=$(( areas / 10 > 0 ? areas / 10 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
kelto="$build/kelto"
keltool="$build/tools/keltool/keltool"
least="$build/bench/leastwork"
data="$build/bench-data"
unset TZ

# N different terms: a wildcard term and the rare special term of the
# generated base, and made-up words that are on no line.
many_terms() {  # N
  echo 'ZQ*'
  echo KELTOSPECIAL
  python3 - "$1" <<'PY'
import random, sys
rnd = random.Random(1407)
seen = set()
while len(seen) < int(sys.argv[1]) - 2:
    w = "".join(rnd.choice("bcdfghjklmnpqrstvwxz") + rnd.choice("aeiou") for _ in range(3))
    if w not in seen:
        seen.add(w)
        print(w)
PY
}

# A BBS directory over a generated base: Kelto.Ctl and a pristine find area
# holding one request for each subject on standard input.
setup() {  # DIR
  cat > "$1/Kelto.Ctl" <<CTL
origin Benchmark BBS
maxfinds 50
findarea Files
  basename msg/find
  msgtype squish
  address 2:280/100
end
CTL
  rm -rf "$1/msg.pristine" "$1/msg"
  while read -r subject; do
    echo "Please look for $subject" | (cd "$1" &&
      "$keltool" msg post squish msg.pristine/find --from "Bench User" --to AllFix \
        --subject "$subject" --orig 2:280/5 --attr 0 --text - >/dev/null)
  done
}

# The copy is written out before the run: kelto syncs the area after its
# replies, and must not pay for writing out the copy the run starts from.
fresh='rm -rf msg && cp -r msg.pristine msg && sync msg/*'

peak_kib() {  # DIR: kelto's maximum resident set size in KiB
  (cd "$1" && eval "$fresh" && /usr/bin/time -f %M "$kelto" --quiet 2>&1 >/dev/null | tail -1)
}

# What one run adds to the area's .sqd and .sqi, in bytes: the least work
# appends as much to the same fresh copy and syncs both, as kelto does.
replies() {  # DIR
  (cd "$1" && eval "$fresh" && "$kelto" --quiet >/dev/null &&
    for f in sqd sqi; do
      echo "msg/find.$f $(( $(wc -c < msg/find.$f) - $(wc -c < msg.pristine/find.$f) ))"
    done | tr '\n' ' ')
}

# Times kelto against the least-work reader and grep -i -F in DIR, and with
# many terms against grep -F too: case-sensitive, it finds fewer lines, but
# with 100 terms it is the slower of the two.
compare() {  # DIR READ_ARGS GREP_ARGS [many]
  local plain=()
  [ $# -gt 3 ] && plain=('grep -F' '' "grep -c -F $3 F*/FILES.BBS >/dev/null")
  local appended
  appended=$(replies "$1")
  (cd "$1" && python3 "$here/alternate.py" "$data/finder-times.json" 9 \
    'kelto --quiet' "$fresh" "'$kelto' --quiet >/dev/null" \
    'least work' "$fresh" "'$least' append $appended -- $2" \
    'grep -i -F' '' "grep -c -i -F $3 F*/FILES.BBS >/dev/null" "${plain[@]}")
}

big="$data/filebase-${areas}x${entries}"
small="$data/filebase-${small_areas}x${entries}"
"$here/make_filebase.sh" "$build" "$big" "$areas" "$entries"
"$here/make_filebase.sh" "$build" "$small" "$small_areas" "$entries"

for term in KELTOSPECIAL 'ZQ*' ver; do
  lines=$(cd "$big" && cat F*/FILES.BBS | grep -c -i -F "${term%\*}" || true)
  echo "-- request '$term' over $areas areas x $entries entries ($lines lines hold it)"
  echo "$term" | setup "$big"
  # A common word makes candidates of a fifth of the lines: their sizes
  # come from the download directories, read once each.
  reads='F*/FILES.BBS'
  [ "$term" = ver ] && reads='F*/FILES.BBS F*/'
  compare "$big" "$reads" "${term%\*}"
  echo "$term" | setup "$small"
  echo "peak memory (KiB): $small_areas areas $(peak_kib "$small"), $areas areas $(peak_kib "$big")"
done

for n in 100 1000; do
  echo "-- $n requests with different terms over $areas areas x $entries entries"
  many_terms "$n" | setup "$big"
  many_terms "$n" | setup "$small"
  many_terms "$n" | sed 's/\*$//' > "$data/terms-$n.txt"
  compare "$big" 'F*/FILES.BBS' "-f '$data/terms-$n.txt'" many
  echo "peak memory (KiB): $small_areas areas $(peak_kib "$small"), $areas areas $(peak_kib "$big")"
done
