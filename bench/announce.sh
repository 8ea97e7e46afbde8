#!/bin/bash
# /NFA over a large synthetic file base in which every record is new, timed
# as a whole process beside a plain read (cat) of the same FILES.DAT and
# FILES.DMP bytes (alternating run by run, the ratio of the medians:
# bench/alternate.py), and its peak memory for two sizes of file base (it must
# not grow with the new files). Run with no TZ in the environment, as cron
# runs it: the local time is then the system's zone file.
#
# usage: bench/announce.sh BUILD_DIR [AREAS] [ENTRIES]
#   defaults: 1000 areas of 1000 files (1,000,000 records); the small size
#   has the same areas with a tenth of the files. The file bases are those
#   of bench/listings.sh, shared.
set -euo pipefail
build=$(cd "$1" && pwd)
areas=${2:-1000}
entries=${3:-1000}
small_entries=$(( entries / 10 > 0 ? entries / 10 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
kelto="$build/kelto"
data="$build/bench-data/listings"

# A directory of its own for the /NFA runs over a file base (built once):
# the base's AREA.DAT and areas linked in, a control file with one
# new-files area, and the KELTO.NFA every run starts from, whose stamp
# (1970-01-01 00:00:01) makes every record new.
prepare() {
  local base=$1 run=$2 n=$3 e=$4
  bash "$here/make_filebase.sh" "$build" "$base" "$n" "$e" >/dev/null
  rm -rf "$run"
  mkdir -p "$run"
  ln -s "$base/AREA.DAT" "$run/AREA.DAT"
  for dir in "$base"/F[0-9][0-9][0-9][0-9]; do ln -s "$dir" "$run/$(basename "$dir")"; done
  printf 'newfilesarea\r\n  basename msg/newfiles\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n' \
    > "$run/Kelto.Ctl"
  python3 -c 'import struct, sys; sys.stdout.buffer.write(b"msg/newfiles".ljust(80, b"\0") + struct.pack("<i", 1))' \
    > "$run/KELTO.NFA.start"
}

# What each run starts from: the first stamp and no message base.
reset='cp KELTO.NFA.start KELTO.NFA && rm -rf msg KELTO.LOG && mkdir msg'

# Peak resident memory of one /NFA run, in KiB.
peak_kib() {
  (cd "$1" && eval "$reset" && /usr/bin/time -f '%M' env -u TZ "$kelto" /NFA 2>&1 >/dev/null | tail -1)
}

large="$data/nfa-${areas}x${entries}"
small="$data/nfa-${areas}x${small_entries}"
prepare "$data/${areas}x${entries}" "$large" "$areas" "$entries"
prepare "$data/${areas}x${small_entries}" "$small" "$areas" "$small_entries"

cd "$large"
records=$(( $(cat F*/FILES.DAT | wc -c) / 64 ))
input=$(cat F*/FILES.DAT F*/FILES.DMP | wc -c)
echo "file base: $areas areas, $records records, $input bytes of FILES.DAT + FILES.DMP"
concat="$data/concat-${areas}x${entries}.bin"
[ -f "$concat" ] || cat F*/FILES.DAT F*/FILES.DMP > "$concat"

python3 "$here/alternate.py" "$data/times-nfa.json" 7 \
  'kelto /NFA' "$reset" "env -u TZ '$kelto' /NFA > /dev/null" \
  'cat FILES.DAT FILES.DMP' '' 'cat F*/FILES.DAT F*/FILES.DMP > /dev/null' \
  'cat (same bytes, one file)' '' "cat '$concat' > /dev/null"
python3 - "$data/times-nfa.json" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
kelto = r["kelto /NFA"]
for name in ("cat FILES.DAT FILES.DMP", "cat (same bytes, one file)"):
    print("ratio /NFA : %s = %.2f (target at most 1)" % (name, kelto / r[name]))
PY
echo "announced: $(grep -a Announced KELTO.LOG | tail -1 | cut -c24-); message base $(cat msg/* | wc -c) bytes"

echo "peak memory, $(( areas * small_entries )) new files: $(peak_kib "$small") KiB"
echo "peak memory, $(( areas * entries )) new files: $(peak_kib "$large") KiB (target under 65536)"
