#!/bin/bash
# Runs every benchmark: the Google Benchmark programs, then the whole-process
# comparisons in bench/*.sh.
# usage: scripts/bench.sh BUILD_DIR
set -euo pipefail
build=$1
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b"
done
for s in bench/*.sh; do
  # make_*.sh generate data for the others; they are no benchmarks.
  case "$(basename "$s")" in make_*) continue ;; esac
  [ -f "$s" ] || continue
  echo "== $s"
  bash "$s" "$build"
done
