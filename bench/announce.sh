#!/bin/bash
# /NFA over a large synthetic file base whose records are dated over 1000
# days, one day of them new, run as cron runs it (--quiet, no TZ: the local
# time is the system's zone file). Timed as whole processes, alternating run
# by run (bench/alternate.py), beside the least work the job needs
# (bench/leastwork.c: every FILES.DAT read, and the descriptions of the new
# records from FILES.DMP; then the announcement area's .sqd and .sqi made
# as large as kelto makes them and KELTO.NFA replaced, each synced) and
# beside cat of the FILES.DAT files; the ratios of the medians, and kelto's
# peak memory at two sizes of file base.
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
least="$build/bench/leastwork"
data="$build/bench-data/listings"
unset TZ
# The records' dates end at this moment; the stamp lies one day before it.
reference=1767268800  # 2026-01-01 12:00:00 UTC
days=1000
cutoff=$(( reference - 86400 ))

# A directory of its own for the /NFA runs over a file base (built once):
# the base's AREA.DAT, its areas with dated FILES.DAT copies, a control file
# with one new-files area, and the KELTO.NFA every run starts from.
prepare() {
  local base=$1 run=$2 n=$3 e=$4
  bash "$here/make_filebase.sh" "$build" "$base" "$n" "$e" >/dev/null
  if [ "$(cat "$run/.complete" 2>/dev/null)" != "$n $e $reference $days" ]; then
    rm -rf "$run"
    mkdir -p "$run"
    ln -s "$base/AREA.DAT" "$run/AREA.DAT"
    python3 "$here/date_filebase.py" "$base" "$run" "$days" "$reference"
    echo "$n $e $reference $days" > "$run/.complete"
  fi
  printf 'newfilesarea\r\n  basename msg/newfiles\r\n  msgtype squish\r\n  address 2:280/100\r\nend\r\n' \
    > "$run/Kelto.Ctl"
  python3 -c 'import struct, sys; sys.stdout.buffer.write(b"msg/newfiles".ljust(80, b"\0") + struct.pack("<i", int(sys.argv[1])))' \
    "$cutoff" > "$run/KELTO.NFA.start"
}

# What each run starts from: the stamp and no message base.
reset='cp KELTO.NFA.start KELTO.NFA && rm -rf msg KELTO.LOG && mkdir msg'

# Peak resident memory of one /NFA run, in KiB.
peak_kib() {
  (cd "$1" && eval "$reset" && /usr/bin/time -f '%M' "$kelto" --quiet /NFA 2>&1 >/dev/null | tail -1)
}

large="$data/nfa-${areas}x${entries}"
small="$data/nfa-${areas}x${small_entries}"
prepare "$data/${areas}x${entries}" "$large" "$areas" "$entries"
prepare "$data/${areas}x${small_entries}" "$small" "$areas" "$small_entries"

cd "$large"
records=$(( $(cat F*/FILES.DAT | wc -c) / 64 ))
# The cut-off as the reader compares it: the stamp's local DOS date and time.
packed=$(python3 -c 'import sys, time
t = time.localtime(int(sys.argv[1]))
print((((t.tm_year - 1980) << 9 | t.tm_mon << 5 | t.tm_mday) << 16) | (t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2))' "$cutoff")
echo "file base: $areas areas, $records records, $(cat F*/FILES.DAT | wc -c) bytes of FILES.DAT"

# What the announcement writes: the least work makes the area's .sqd and
# .sqi as large and replaces KELTO.NFA, each synced, as kelto does.
eval "$reset" && "$kelto" --quiet /NFA >/dev/null
written="+append msg/newfiles.sqd $(wc -c < msg/newfiles.sqd) +append msg/newfiles.sqi $(wc -c < msg/newfiles.sqi)"
written="$written +write KELTO.NFA $(wc -c < KELTO.NFA)"
python3 "$here/alternate.py" "$data/times-nfa.json" 7 \
  'kelto --quiet /NFA' "$reset" "'$kelto' --quiet /NFA > /dev/null" \
  'least work' "$reset" "'$least' $written nfa $packed 0 F[0-9]*" \
  'cat FILES.DAT' '' 'cat F*/FILES.DAT > /dev/null'
echo "announced: $(grep -a Announced KELTO.LOG | tail -1 | cut -c24-)"

echo "peak memory, $(( areas * small_entries )) records: $(peak_kib "$small") KiB"
echo "peak memory, $(( areas * entries )) records: $(peak_kib "$large") KiB"
