#!/bin/bash
# The request scan of a large Squish find area: whole kelto runs over an
# area of 100,000 messages, 3 of them requests (each answered in the area
# and marked received), timed beside `cat area.sqd area.sqi` (both whole
# processes, warm caches, alternating), the ratio of the medians, and
# kelto's peak memory for two sizes of area. Both wall-clock and CPU time
# (user + system) are shown: on a busy machine the CPU time is the steadier.
#
# kelto appends its replies and marks the requests, so every kelto run gets
# a fresh copy of the pristine area first; the copy is not timed, only the
# kelto process is (and only the cat process on the other side). The file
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
export TZ=UTC
data="$build/bench-data/squish"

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

fresh_area() {  # DIR
  rm -rf "$1/msg" && cp -r "$1/msg.pristine" "$1/msg" && rm -f "$1/KELTO.LOG"
}

peak_kib() {  # DIR: kelto's maximum resident set size in KiB
  fresh_area "$1"
  (cd "$1" && /usr/bin/time -f %M "$kelto" 2>&1 >/dev/null | tail -1)
}

large="$data/${messages}"
small="$data/${small_messages}"
prepare "$large" "$messages"
prepare "$small" "$small_messages"

cd "$large"
echo "area: $messages messages, 3 requests, $(cat msg.pristine/find.sqd msg.pristine/find.sqi | wc -c) bytes of .sqd + .sqi"
python3 - "$kelto" "$runs" <<'PY'
import os, shutil, statistics, subprocess, sys, time
kelto, runs = sys.argv[1], int(sys.argv[2])
def timed(args):
    """Wall-clock and CPU (user + system) seconds of one process."""
    t = time.perf_counter()
    p = subprocess.Popen(args, stdout=subprocess.DEVNULL)
    _, status, ru = os.wait4(p.pid, 0)
    wall = time.perf_counter() - t
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("%s failed" % args[0])
    return wall, ru.ru_utime + ru.ru_stime
def fresh():
    shutil.rmtree("msg", ignore_errors=True)
    shutil.copytree("msg.pristine", "msg")
cat = ["cat", "msg.pristine/find.sqd", "msg.pristine/find.sqi"]
fresh(); timed([kelto]); timed(cat)  # warm-up
k, c = [], []
for _ in range(runs):
    fresh()
    k.append(timed([kelto]))
    c.append(timed(cat))
for i, what in ((0, "wall-clock"), (1, "cpu")):
    km = statistics.median(x[i] for x in k)
    cm = statistics.median(x[i] for x in c)
    print("%s: kelto %.4f s, cat %.4f s (medians of %d); ratio kelto scan : cat .sqd .sqi = %.2f"
          " (target at most 3)" % (what, km, cm, runs, km / max(cm, 1e-6)))
PY
grep -c "Reply written" <(fresh_area "$large" && cd "$large" && "$kelto") | sed 's/^/replies written: /'

echo "peak memory (KiB): $small_messages messages $(peak_kib "$small"), $messages messages $(peak_kib "$large")"
