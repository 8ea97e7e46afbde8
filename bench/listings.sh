#!/bin/bash
# /ALL over a large synthetic file base, timed as a whole process beside a
# plain read (cat) of the same FILES.DAT and FILES.DMP bytes (alternating
# run by run, the ratio of the medians: bench/alternate.py), and its peak
# memory for two sizes of file base (it must not grow with the records).
# Run with no TZ in the environment, as cron runs it: the local time is then
# the system's zone file.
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
data="$build/bench-data/listings"

# Builds (once) a file base of the given size with a control file for /ALL.
prepare() {
  local dir=$1 n=$2 e=$3
  bash "$here/make_filebase.sh" "$build" "$dir" "$n" "$e" >/dev/null
  printf 'newfilelistage 30\r\n' > "$dir/Kelto.Ctl"
}

# Peak resident memory of one /ALL run, in KiB.
peak_kib() {
  (cd "$1" && rm -f KELTO.LOG && /usr/bin/time -f '%M' env -u TZ "$kelto" /ALL 2>&1 >/dev/null | tail -1)
}

large="$data/${areas}x${entries}"
small="$data/${areas}x${small_entries}"
prepare "$large" "$areas" "$entries"
prepare "$small" "$areas" "$small_entries"

cd "$large"
records=$(( $(cat F*/FILES.DAT | wc -c) / 64 ))
input=$(cat F*/FILES.DAT F*/FILES.DMP | wc -c)
echo "file base: $areas areas, $records records, $input bytes of FILES.DAT + FILES.DMP"

# cat pays for a buffer mapped and unmapped per file, which costs much on
# some machines; the same bytes read as one file are the lower bound.
concat="$data/concat-${areas}x${entries}.bin"
[ -f "$concat" ] || cat F*/FILES.DAT F*/FILES.DMP > "$concat"

python3 "$here/alternate.py" "$data/times.json" 7 \
  'kelto /ALL' '' "env -u TZ '$kelto' /ALL > /dev/null" \
  'cat FILES.DAT FILES.DMP' '' 'cat F*/FILES.DAT F*/FILES.DMP > /dev/null' \
  'cat (same bytes, one file)' '' "cat '$concat' > /dev/null"
python3 - "$data/times.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
kelto = r["kelto /ALL"]
for name in ("cat FILES.DAT FILES.DMP", "cat (same bytes, one file)"):
    print("ratio /ALL : %s = %.2f (target at most 1)" % (name, kelto / r[name]))
PY
echo "listings: ALLFILES.LST $(wc -c < ALLFILES.LST) bytes, NEWFILES.LST $(wc -c < NEWFILES.LST) bytes"

echo "peak memory, $(( areas * small_entries )) records: $(peak_kib "$small") KiB"
echo "peak memory, $(( areas * entries )) records: $(peak_kib "$large") KiB"

# The same runs with the HTML page (htmllisting): its cost is the time it
# adds to /ALL, set beside what the listings cost over reading the input.
plain_ctl="printf 'newfilelistage 30\r\n' > Kelto.Ctl"
page_ctl="printf 'newfilelistage 30\r\nhtmllisting ALLFILES.HTM\r\n' > Kelto.Ctl"
python3 "$here/alternate.py" "$data/times-html.json" 7 \
  'kelto /ALL' "$plain_ctl" "env -u TZ '$kelto' /ALL > /dev/null" \
  'kelto /ALL with page' "$page_ctl" "env -u TZ '$kelto' /ALL > /dev/null" \
  'cat (same bytes, one file)' '' "cat '$concat' > /dev/null"
python3 - "$data/times-html.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
plain, page, read = r["kelto /ALL"], r["kelto /ALL with page"], r["cat (same bytes, one file)"]
print("page writing: %.3f s; listings over reading: %.3f s; ratio %.2f (target at most 2)"
      % (page - plain, plain - read, (page - plain) / max(plain - read, 1e-9)))
PY
echo "page: ALLFILES.HTM $(wc -c < ALLFILES.HTM) bytes"
for dir in "$small" "$large"; do
  (cd "$dir" && eval "$page_ctl")
done
echo "peak memory with page, $(( areas * small_entries )) records: $(peak_kib "$small") KiB"
echo "peak memory with page, $(( areas * entries )) records: $(peak_kib "$large") KiB"
for dir in "$small" "$large"; do
  (cd "$dir" && eval "$plain_ctl" && rm -f ALLFILES.HTM)
done
