#!/bin/bash
# Each manual page renders with groff's man macros without a single warning
# (-ww: every warning; -z: no output, only the diagnostics).
# usage: manpages_render.sh PAGE...
set -uo pipefail
status=0
for page in "$@"; do
  out=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z "$page" 2>&1)
  rc=$?
  if [ $rc -ne 0 ] || [ -n "$out" ]; then
    echo "FAIL $page (groff status $rc):"
    echo "$out"
    status=1
  else
    echo "ok   $page"
  fi
done
exit $status
