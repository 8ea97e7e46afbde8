#!/bin/bash
# The file finder over a large synthetic file base: whole kelto runs timed
# side by side with grep over the same FILES.BBS files (both whole
# processes, warm caches, alternating), the ratio of the medians, and kelto's
# peak memory for two sizes of file base.
#
# Cases:
#   one request, a rare substring term    vs grep -c -i -F TERM
#   one request, a wildcard term          vs grep -c -i -F PREFIX
#   one request whose term is on about a fifth of all lines, every one of
#   those files absent from the disk      vs grep -c -i -F TERM
#   100 requests with different terms     vs one grep -c -i -F -e T1 ... -e T100
#
# usage: bench/finder.sh BUILD_DIR [AREAS] [ENTRIES]
#   defaults: 1000 areas of 1000 entries; the small size for the memory
#   comparison has a tenth of the areas.
set -euo pipefail
build=$(cd "$1" && pwd)
areas=${2:-1000}
entries=${3:-1000}
small_areas=$(( areas / 10 > 0 ? areas / 10 : 1 ))
here=$(cd "$(dirname "$0")" && pwd)
kelto="$build/kelto"
keltool="$build/tools/keltool/keltool"
export TZ=UTC
data="$build/bench-data"

# 100 different terms: a wildcard term and the rare special term of the
# generated base, and 98 made-up words that are on no line.
many_terms() {
  echo 'ZQ*'
  echo KELTOSPECIAL
  python3 - <<'PY'
import random
rnd = random.Random(1407)
seen = set()
while len(seen) < 98:
    w = "".join(rnd.choice("bcdfghjklmnpqrstvwxz") + rnd.choice("aeiou") for _ in range(3))
    if w not in seen:
        seen.add(w)
        print(w)
PY
}

# A BBS directory over a generated base: Kelto.Ctl and a pristine find area
# holding one request for each subject on standard input.
setup() {  # DIR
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
  while read -r subject; do
    echo "Please look for $subject" | (cd "$1" &&
      "$keltool" msg post squish msg.pristine/find --from "Bench User" --to AllFix \
        --subject "$subject" --orig 2:280/5 --attr 0 --text - >/dev/null)
  done
}

peak_kib() {  # DIR: kelto's maximum resident set size in KiB
  (cd "$1" && rm -rf msg && cp -r msg.pristine msg &&
    /usr/bin/time -f %M "$kelto" 2>&1 >/dev/null | tail -1)
}

# Times kelto against a grep command line in DIR and prints the ratio.
compare() {  # DIR LABEL GREP_ARGS
  local dir=$1 label=$2 grepargs=$3 json
  json="$data/finder-times.json"
  (cd "$dir" && python3 "$here/alternate.py" "$json" 9 \
    kelto 'rm -rf msg && cp -r msg.pristine msg' "'$kelto' >/dev/null" \
    grep '' "grep -c -i -F $grepargs F*/FILES.BBS >/dev/null")
  python3 - "$json" "$label" <<'PY'
import json, sys
r = {x["command"]: x["median"] for x in json.load(open(sys.argv[1]))["results"]}
print("ratio %s : grep = %.2f" % (sys.argv[2], r["kelto"] / r["grep"]))
PY
}

big="$data/filebase-${areas}x${entries}"
small="$data/filebase-${small_areas}x${entries}"
"$here/make_filebase.sh" "$build" "$big" "$areas" "$entries"
"$here/make_filebase.sh" "$build" "$small" "$small_areas" "$entries"

for term in KELTOSPECIAL 'ZQ*' ver; do
  lines=$(cd "$big" && cat F*/FILES.BBS | grep -c -i -F "${term%\*}" || true)
  echo "-- request '$term' over $areas areas x $entries entries ($lines lines hold it)"
  echo "$term" | setup "$big"
  compare "$big" "'$term'" "${term%\*}"
  echo "$term" | setup "$small"
  echo "peak memory (KiB): $small_areas areas $(peak_kib "$small"), $areas areas $(peak_kib "$big")"
done

echo "-- 100 requests with different terms over $areas areas x $entries entries"
many_terms | setup "$big"
many_terms | setup "$small"
compare "$big" "100 requests" "$(many_terms | sed 's/\*$//; s/^/-e /' | tr '\n' ' ')"
echo "peak memory (KiB): $small_areas areas $(peak_kib "$small"), $areas areas $(peak_kib "$big")"
