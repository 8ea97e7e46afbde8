#!/bin/bash
# systemd-analyze verify accepts the example units (skipped, status 77,
# where systemd-analyze is missing). The units run kelto from where `make
# install` puts it by default, where here there is none: the copies checked
# name the built one (an install writes its own path there).
# usage: systemd_units.sh KELTO EXAMPLES_DIR
set -euo pipefail
kelto=$1
examples=$2
command -v systemd-analyze >/dev/null || { echo "systemd-analyze missing: skipped"; exit 77; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for unit in "$examples"/kelto-*.service "$examples"/kelto-*.timer; do
  sed "s|^\(Exec[A-Za-z]*\)=/usr/local/bin/kelto |\1=$kelto |" "$unit" >"$tmp/$(basename "$unit")"
done
for unit in kelto-find.service kelto-nightly.service; do
  grep -q "ExecStart=$kelto " "$tmp/$unit" || { echo "FAIL: $unit runs no /usr/local/bin/kelto"; exit 1; }
  grep -q "ExecStopPost=$kelto .*--clear-busy" "$tmp/$unit" || { echo "FAIL: $unit clears no busy file"; exit 1; }
done
out=$(cd "$tmp" && SYSTEMD_LOG_COLOR=0 systemd-analyze verify --man=no ./*.service ./*.timer 2>&1) || {
  echo "FAIL: systemd-analyze verify:"; echo "$out"; exit 1; }
if [ -n "$out" ]; then
  echo "FAIL: systemd-analyze verify warns:"; echo "$out"; exit 1
fi
echo "ok: $(ls "$tmp" | wc -l) units verified"
