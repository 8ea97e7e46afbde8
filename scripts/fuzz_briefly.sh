#!/bin/bash
# One fuzz target (built with libFuzzer) for a few seconds, as a test: on its
# seeds, which must not be empty, and on the inputs it makes of them. The
# inputs it finds go into a scratch corpus that each run starts afresh; an
# input that makes it fail is kept beside it and named in the output.
# usage: scripts/fuzz_briefly.sh TARGET SEED_DIR WORK_DIR SECONDS
set -euo pipefail
target=$1
seeds=$2
work=$3
seconds=$4
if [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
  echo "no seeds in $seeds"
  exit 1
fi
rm -rf "$work"
mkdir -p "$work/corpus"
if ! "$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=0 \
    -artifact_prefix="$work/" "$work/corpus" "$seeds" >"$work/log" 2>&1; then
  tail -n 40 "$work/log"
  echo "$(basename "$target") failed; its input is in $work"
  exit 1
fi
