#!/bin/bash
# The file finder over a large *.MSG find area: what a reply costs there.
#
# Timed: whole kelto processes (the find mode, no arguments) over an echo
# *.MSG find area of MESSAGES messages that holds 3, and then 30, requests
# spread over the area, each answered with a one-file reply written into
# the area itself. Before every run the area is restored from a pristine
# copy (not timed), so every run answers every request; the two cases
# alternate. The file base is small (10 areas), so the time is the walk
# over the area plus the replies. Printed: the mean of each case, the cost
# of one reply ((t30 - t3) / 27) and the ratio t30 / t3, which stays near 1
# when a reply costs the same whatever the size of the area. Then kelto's
# peak resident memory (/usr/bin/time -f %M) with 30 requests in an area of
# a tenth of the messages and in the full one.
#
# usage: bench/msgfile.sh BUILD_DIR [MESSAGES] [RUNS]
#   defaults: 20000 messages, 5 runs of each case
set -euo pipefail
build=$(cd "$1" && pwd)
messages=${2:-20000}
runs=${3:-5}
small=$(( messages / 10 > 0 ? messages / 10 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
kelto="$build/kelto"
export TZ=UTC
data="$build/bench-data/msgfile"
base="$data/filebase-10x200"

bash "$here/make_filebase.sh" "$build" "$base" 10 200 >/dev/null
cat > "$base/Kelto.Ctl" <<CTL
origin Benchmark BBS
findarea Files
  basename msg/find
  msgtype msg
  address 2:280/100
end
CTL

# The pristine area of MESSAGES messages with REQUESTS requests (made once).
area() {  # MESSAGES REQUESTS
  local dir="$data/area-$1-$2"
  if [ ! -f "$dir.complete" ]; then
    rm -rf "$dir"
    python3 "$here/make_msgarea.py" "$dir" "$1" "$2"
    touch "$dir.complete"
  fi
  echo "$dir"
}

restore() {  # PRISTINE_AREA
  rm -rf "$base/msg" && mkdir -p "$base/msg" && cp -r "$1" "$base/msg/find"
}

peak_kib() {  # PRISTINE_AREA: kelto's maximum resident set size in KiB
  restore "$1"
  (cd "$base" && /usr/bin/time -f %M "$kelto" 2>&1 >/dev/null | tail -1)
}

few=$(area "$messages" 3)
many=$(area "$messages" 30)
echo "-- *.MSG find area of $messages messages, 3 and 30 requests, $runs runs each"
python3 - "$kelto" "$base" "$few" "$many" "$runs" <<'PY'
import shutil, subprocess, sys, time
kelto, base, few, many, runs = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4], int(sys.argv[5])
times = {few: [], many: []}
for _ in range(runs):
    for pristine in (few, many):
        shutil.rmtree(base + "/msg", ignore_errors=True)
        shutil.copytree(pristine, base + "/msg/find")
        t0 = time.perf_counter()
        subprocess.run([kelto], cwd=base, stdout=subprocess.DEVNULL, check=True)
        times[pristine].append(time.perf_counter() - t0)
t3 = sum(times[few]) / runs
t30 = sum(times[many]) / runs
print("3 requests:  %.3f s   30 requests: %.3f s" % (t3, t30))
print("per reply: %.1f ms" % ((t30 - t3) / 27 * 1000))
print("ratio 30 requests : 3 requests = %.2f" % (t30 / t3))
PY
echo "peak memory (KiB), 30 requests: $small messages $(peak_kib "$(area "$small" 30)")," \
  "$messages messages $(peak_kib "$many")"
rm -rf "$base/msg"

# The walk alone, as cron runs it (--quiet, no TZ): an area of WALK messages
# and no request in it, so nothing is written and no run changes it; kelto
# timed beside the least work (bench/leastwork.c: the listing read, every
# message opened, read and closed) and beside cat of every message
# (alternating, bench/alternate.py), and its peak memory at a tenth of the
# size and at the full one.
walk=${WALK:-100000}
walk_small=$(( walk / 10 > 0 ? walk / 10 : 1 ))
walked=$(area "$walk" 0)
restore "$walked"
echo "-- *.MSG walk over $walk messages, no request"
(cd "$base" && env -u TZ python3 "$here/alternate.py" "$data/walk-times.json" 7 \
  'kelto --quiet' '' "'$kelto' --quiet >/dev/null" \
  'least work' '' "'$build/bench/leastwork' msgwalk msg/find/" \
  'cat every message' '' "find msg/find/ -name '*.msg' -print0 | xargs -0 cat > /dev/null")
walk_peak() {  # AREA
  restore "$1"
  (cd "$base" && env -u TZ /usr/bin/time -f %M "$kelto" --quiet 2>&1 >/dev/null | tail -1)
}
echo "peak memory (KiB), walk: $walk_small messages $(walk_peak "$(area "$walk_small" 0)")," \
  "$walk messages $(walk_peak "$walked")"
rm -rf "$base/msg"
