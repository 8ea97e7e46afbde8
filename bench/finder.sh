#!/bin/bash
# The file finder over a large synthetic file base: a whole kelto run that
# answers one request, timed side by side with grep over the same FILES.BBS
# files (both whole processes, warm caches), and kelto's peak memory for two
# sizes of file base.
# usage: bench/finder.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
kelto="$build/kelto"
keltool="$build/tools/keltool/keltool"
export TZ=UTC
data="$build/bench-data"

# A BBS directory over a generated base: Kelto.Ctl and a pristine find area
# holding one request with the given subject.
setup() {  # DIR SUBJECT
  cat > "$1/Kelto.Ctl" <<CTL
origin Benchmark BBS
maxfinds 50
findarea Files
  basename msg/find
  msgtype squish
  address 2:280/100
end
CTL
  rm -rf "$1/msg.pristine" "$1/msg"
  echo "Please look for $2" | (cd "$1" &&
    "$keltool" msg post squish msg.pristine/find --from "Bench User" --to AllFix \
      --subject "$2" --orig 2:280/5 --attr 0 --text - >/dev/null)
}

peak_kb() {  # DIR: kelto's maximum resident set size in KiB
  (cd "$1" && rm -rf msg && cp -r msg.pristine msg &&
    /usr/bin/time -f %M "$kelto" 2>&1 >/dev/null | tail -1)
}

big="$data/filebase-1000x1000"
small="$data/filebase-100x1000"
"$here/make_filebase.sh" "$build" "$big" 1000 1000
"$here/make_filebase.sh" "$build" "$small" 100 1000

for term in KELTOSPECIAL 'ZQ*'; do
  setup "$big" "$term"
  grepterm=${term%\*}
  echo "-- request '$term' over 1000 areas x 1000 entries"
  (cd "$big" && hyperfine -N --warmup 3 --min-runs 10 \
    --prepare 'sh -c "rm -rf msg && cp -r msg.pristine msg"' \
    -n kelto "$kelto" \
    -n grep "sh -c 'grep -c -i -F $grepterm F*/FILES.BBS >/dev/null'")
done

setup "$small" KELTOSPECIAL
setup "$big" KELTOSPECIAL
echo "-- peak memory (KiB): 100 areas $(peak_kb "$small"), 1000 areas $(peak_kb "$big")"
