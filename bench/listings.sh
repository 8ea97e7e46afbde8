#!/bin/bash
# /ALL over a large synthetic file base, with its HTML page and without, run
# as cron runs it (--quiet, no TZ: the local time is the system's zone
# file). Timed as whole processes, alternating run by run
# (bench/alternate.py), beside the least work the job needs
# (bench/leastwork.c: every FILES.DAT and FILES.DMP read, the listings and
# the page written as many bytes as kelto writes, each synced and renamed
# into place) and beside cat of the same input; the ratios of the medians,
# and kelto's peak memory at two sizes of file base.
#
# usage: bench/listings.sh BUILD_DIR [AREAS] [ENTRIES]
#   defaults: 1000 areas of 1000 files (1,000,000 records); the small size
#   for the memory comparison has the same areas with a tenth of the files,
#   so that only the record count differs.
set -euo pipefail
build=$(cd "$1" && pwd)
areas=${2:-1000}
entries=${3:-1000}
small_entries=$(( entries / 10 > 0 ? entries / 10 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
kelto="$build/kelto"
least="$build/bench/leastwork"
data="$build/bench-data/listings"
unset TZ

plain_ctl="printf 'newfilelistage 30\r\n' > Kelto.Ctl"
page_ctl="printf 'newfilelistage 30\r\nhtmllisting ALLFILES.HTM\r\n' > Kelto.Ctl"

# Builds (once) a file base of the given size with a control file for /ALL.
prepare() {
  local dir=$1 n=$2 e=$3
  bash "$here/make_filebase.sh" "$build" "$dir" "$n" "$e" >/dev/null
  (cd "$dir" && eval "$plain_ctl")
}

# Peak resident memory of one /ALL run, in KiB.
peak_kib() {
  (cd "$1" && rm -f KELTO.LOG && /usr/bin/time -f '%M' "$kelto" --quiet /ALL 2>&1 >/dev/null | tail -1)
}

large="$data/${areas}x${entries}"
small="$data/${areas}x${small_entries}"
prepare "$large" "$areas" "$entries"
prepare "$small" "$areas" "$small_entries"

cd "$large"
records=$(( $(cat F*/FILES.DAT | wc -c) / 64 ))
input=$(cat F*/FILES.DAT F*/FILES.DMP | wc -c)
echo "file base: $areas areas, $records records, $input bytes of FILES.DAT + FILES.DMP"

# What kelto writes, for the least-work writer to write as much.
eval "$page_ctl" && "$kelto" --quiet /ALL >/dev/null
all=$(wc -c < ALLFILES.LST) new=$(wc -c < NEWFILES.LST) page=$(wc -c < ALLFILES.HTM)
echo "written: ALLFILES.LST $all bytes, NEWFILES.LST $new bytes, ALLFILES.HTM $page bytes"
mkdir -p least
lists="least/ALLFILES.LST $all least/NEWFILES.LST $new"

echo "-- /ALL with its page"
python3 "$here/alternate.py" "$data/times-html.json" 7 \
  'kelto --quiet /ALL' "$page_ctl" "'$kelto' --quiet /ALL > /dev/null" \
  'least work' '' "'$least' write $lists least/ALLFILES.HTM $page -- F*/FILES.DAT F*/FILES.DMP" \
  'cat FILES.DAT FILES.DMP' '' 'cat F*/FILES.DAT F*/FILES.DMP > /dev/null'
echo "-- /ALL, the listings only"
python3 "$here/alternate.py" "$data/times.json" 7 \
  'kelto --quiet /ALL' "$plain_ctl" "'$kelto' --quiet /ALL > /dev/null" \
  'least work' '' "'$least' write $lists -- F*/FILES.DAT F*/FILES.DMP" \
  'cat FILES.DAT FILES.DMP' '' 'cat F*/FILES.DAT F*/FILES.DMP > /dev/null'
rm -rf least ALLFILES.HTM

echo "peak memory, $(( areas * small_entries )) records: $(peak_kib "$small") KiB"
echo "peak memory, $(( areas * entries )) records: $(peak_kib "$large") KiB"
for dir in "$small" "$large"; do (cd "$dir" && eval "$page_ctl"); done
echo "peak memory with page, $(( areas * small_entries )) records: $(peak_kib "$small") KiB"
echo "peak memory with page, $(( areas * entries )) records: $(peak_kib "$large") KiB"
for dir in "$small" "$large"; do (cd "$dir" && eval "$plain_ctl" && rm -f ALLFILES.HTM); done
