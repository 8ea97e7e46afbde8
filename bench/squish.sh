#!/bin/bash
# The request scan of a large Squish find area, run as cron runs it
# (--quiet, no TZ): whole kelto runs over an area of 100,000 messages, 3 of
# them requests (each answered in the area and marked received), timed
# beside the least work (bench/leastwork.c: the .sqd and the .sqi read
# whole, then as many bytes as the replies take appended to each and both
# synced) and beside `cat area.sqd area.sqi`, alternating run by run
# (bench/alternate.py); the ratios of the medians, and kelto's peak memory
# at two sizes of area.
#
# kelto appends its replies and marks the requests, so every kelto run gets
# a fresh copy of the pristine area first; the copy is not timed. The file
# base is tiny, so the time is the scan's.
#
# usage: bench/squish.sh BUILD_DIR [MESSAGES] [RUNS]
#   defaults: 100,000 messages, 7 runs of each; the small size for the
#   memory comparison has a tenth of the messages.
set -euo pipefail
build=$(cd "$1" && pwd)
messages=${2:-100000}
runs=${3:-7}
small_messages=$(( messages / 10 > 0 ? messages / 10 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
kelto="$build/kelto"
least="$build/bench/leastwork"
data="$build/bench-data/squish"
unset TZ

# A BBS directory (once per size): a file base of one small area, Kelto.Ctl
# with one Squish find area, and the pristine area in msg.pristine/.
prepare() {  # DIR MESSAGES
  local dir=$1 n=$2
  bash "$here/make_filebase.sh" "$build" "$dir" 1 100 >/dev/null
  cat > "$dir/Kelto.Ctl" <<CTL
origin Benchmark BBS
findarea Files
  basename msg/find
  msgtype squish
  address 2:280/100
end
CTL
  if [ "$(cat "$dir/msg.pristine/.complete" 2>/dev/null)" != "$n" ]; then
    rm -rf "$dir/msg.pristine"
    mkdir -p "$dir/msg.pristine"
    python3 "$here/make_squish.py" "$dir/msg.pristine/find" "$n" 3 KELTOSPECIAL
    echo "$n" > "$dir/msg.pristine/.complete"
  fi
}

# The copy is written out before the run: kelto syncs the area after its
# replies, and must not pay for writing out the copy the run starts from.
fresh='rm -rf msg KELTO.LOG && cp -r msg.pristine msg && sync msg/*'

peak_kib() {  # DIR: kelto's maximum resident set size in KiB
  (cd "$1" && eval "$fresh" && /usr/bin/time -f %M "$kelto" --quiet 2>&1 >/dev/null | tail -1)
}

large="$data/${messages}"
small="$data/${small_messages}"
prepare "$large" "$messages"
prepare "$small" "$small_messages"

cd "$large"
echo "area: $messages messages, 3 requests, $(cat msg.pristine/find.sqd msg.pristine/find.sqi | wc -c) bytes of .sqd + .sqi"
# What the replies add to the .sqd and the .sqi: the least work appends as
# much to the same fresh copy and syncs both, as kelto does.
eval "$fresh" && "$kelto" --quiet >/dev/null
appended=$(for f in sqd sqi; do
  echo "+append msg/find.$f $(( $(wc -c < msg/find.$f) - $(wc -c < msg.pristine/find.$f) ))"
done | tr '\n' ' ')
python3 "$here/alternate.py" "$data/times.json" "$runs" \
  'kelto --quiet' "$fresh" "'$kelto' --quiet >/dev/null" \
  'least work' "$fresh" "'$least' $appended read msg/find.sqd msg/find.sqi" \
  'cat .sqd .sqi' '' 'cat msg.pristine/find.sqd msg.pristine/find.sqi >/dev/null'
eval "$fresh" && echo "replies written: $(grep -c "Reply written" <("$kelto"))"

echo "peak memory (KiB): $small_messages messages $(peak_kib "$small"), $messages messages $(peak_kib "$large")"
