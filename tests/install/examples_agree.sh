#!/bin/bash
# The README, kelto.ctl(5), kelto(1) and the examples give one busy-file
# example and one schedule: the same busy file in the README's, the
# manual's and Kelto.Ctl.example's, and the same crontab lines in
# examples/crontab and kelto(1), whose times the timers keep.
# usage: examples_agree.sh SOURCE_DIR
set -euo pipefail
src=$1
fail() { echo "FAIL: $*"; exit 1; }

readme=$(grep -E '^busyfile ' "$src/README.md" | awk '{print $2}' | sort -u)
example=$(grep -E '^;?busyfile ' "$src/examples/Kelto.Ctl.example" | awk '{print $2}' | sort -u)
manual=$(grep -A4 '^\.BI busyfile ' "$src/man/kelto.ctl.5" | grep -E '^\.B /' | awk '{print $2}' | sort -u)
[ -n "$readme" ] || fail "no busyfile example in README.md"
[ "$(echo "$readme" | wc -l)" = 1 ] || fail "README.md gives more than one busyfile example: $readme"
[ "$example" = "$readme" ] || fail "Kelto.Ctl.example's busyfile ($example) is not README.md's ($readme)"
[ "$manual" = "$readme" ] || fail "kelto.ctl(5)'s busyfile ($manual) is not README.md's ($readme)"

# The schedule: the crontab's lines, blanks squeezed; kelto(1)'s, unescaped.
cron=$(grep -E '^[0-9*]' "$src/examples/crontab" | tr -s ' ')
page=$(grep -E '^[0-9*][0-9/*]* [0-9*]+ .*kelto' "$src/man/kelto.1" | sed 's/\\-/-/g' | tr -s ' ')
[ -n "$cron" ] || fail "no schedule in examples/crontab"
[ "$page" = "$cron" ] || fail "kelto(1)'s crontab differs from examples/crontab:
$page
---
$cron"

# The timers run at the crontab's times: the finder every 15 minutes, the
# nightly unit (/NFA, then /ALL) at the time of the /NFA line.
find=$(echo "$cron" | grep -v '/NFA\|/ALL' | awk '{print $1}')
[ "$find" = "*/15" ] || fail "the crontab's finder runs at $find, not */15"
grep -qx 'OnCalendar=\*:0/15' "$src/examples/kelto-find.timer" || fail "kelto-find.timer is not every 15 minutes"
nfa=$(echo "$cron" | grep '/NFA' | awk '{printf "%02d:%02d:00", $2, $1}')
grep -qx "OnCalendar=\*-\*-\* $nfa" "$src/examples/kelto-nightly.timer" ||
  fail "kelto-nightly.timer does not run at the crontab's /NFA time $nfa"
grep -q "^# Runs kelto-nightly.service every night at ${nfa%:00}" "$src/examples/kelto-nightly.timer" ||
  fail "kelto-nightly.timer's comment names another time than $nfa"
echo "ok: one busy file ($readme), one schedule"
