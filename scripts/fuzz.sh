#!/bin/bash
# Runs every fuzz target of a fuzz build for a while each.
# usage: scripts/fuzz.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for f in "$build"/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  # The seeds (fuzz/seeds/<target>, made by scripts/make_fuzz_seeds.sh) are
  # only read: libFuzzer writes new inputs into the first directory alone.
  seeds=""
  [ -d "$root/fuzz/seeds/$name" ] && seeds="$root/fuzz/seeds/$name"
  echo "== $name ($seconds s)"
  if ! "$f" -max_total_time="$seconds" -print_final_stats=0 -artifact_prefix="$build/$name-" \
      "$corpus" $seeds 2>"$build/$name.log"; then
    echo "!! $name found a fault; see $build/$name.log"
    status=1
  fi
done
exit $status
