#!/bin/bash
# make test: the sanitized build (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and its tests in the foreground, while the g++
# build of the whole tree, which only has to stay free of warnings, runs at
# a lower priority beside it and fills the cores whenever the tests leave
# them idle (linking, lock waits, the package tests' single steps). It goes
# on past a failure, so that one run shows every warning; its output goes to
# build-gcc/build.log and is shown when it fails.
# usage: scripts/test.sh JOBS CONFIGURE_ASAN... -- CONFIGURE_GCC...
set -euo pipefail
jobs=$1
shift
asan=()
while [ "$1" != -- ]; do asan+=("$1"); shift; done
shift
gcc=("$@")
cd "$(dirname "$0")/.."

# The two configures side by side (each is one process).
"${gcc[@]}" >/dev/null &
gcc_configure=$!
"${asan[@]}" >/dev/null || { wait "$gcc_configure" || true; exit 1; }
wait "$gcc_configure"
nice -n 10 ninja -C build-gcc -j "$jobs" -k 0 >build-gcc/build.log 2>&1 &
gcc_pid=$!
trap 'kill "$gcc_pid" 2>/dev/null || true' EXIT

status=0
cmake --build build-asan -j "$jobs" && (cd build-asan && ctest --output-on-failure -j "$jobs") || status=1

gcc_status=0
wait "$gcc_pid" || gcc_status=$?
trap - EXIT
if [ "$gcc_status" -ne 0 ]; then
  grep -v '^\[[0-9]*/[0-9]*\] ' build-gcc/build.log || true
  echo "g++ build failed (all of its output is in build-gcc/build.log)"
  status=1
else
  echo "g++ build clean"
fi
exit $status
