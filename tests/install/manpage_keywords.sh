#!/bin/bash
# Every control-file keyword the program knows is documented in
# kelto.ctl(5) as an item of its own context's section: top-level keywords
# under TOP-LEVEL KEYWORDS, block keywords under FINDAREA BLOCKS or
# NEWFILESAREA BLOCKS. The list comes from the program's keyword table, so
# a keyword added without documentation fails here.
# usage: manpage_keywords.sh PRINT_KEYWORDS KELTO.CTL.5
set -euo pipefail
printer=$1
page=$2

# "context keyword" for each item (.TP followed by a .B/.BI/.BR line).
documented=$(awk '
  /^\.SH / {
    title = $0; sub(/^\.SH +/, "", title); gsub(/"/, "", title)
    context = ""
    if (title == "TOP-LEVEL KEYWORDS") context = "top"
    if (title == "FINDAREA BLOCKS") context = "findarea"
    if (title == "NEWFILESAREA BLOCKS") context = "newfilesarea"
    next
  }
  /^\.TP/ { item = 1; next }
  item {
    item = 0
    if (context != "" && match($0, /^\.B[IR]? +"?[A-Za-z]+/)) {
      word = substr($0, RSTART, RLENGTH); sub(/^\.B[IR]? +"?/, "", word)
      print context " " tolower(word)
    }
  }' "$page")

known=$("$printer")
[ -n "$known" ] || { echo "FAIL: the keyword table is empty"; exit 1; }
missing=0
while read -r context keyword; do
  if ! grep -qxF "$context $keyword" <<<"$documented"; then
    echo "FAIL: keyword '$keyword' ($context) has no item in its section of $page"
    missing=1
  fi
done <<<"$known"
[ $missing -eq 0 ] && echo "ok: $(wc -l <<<"$known") keywords documented"
exit $missing
