#!/bin/bash
# The keyword table is the list of what the control-file reader takes: the
# keywords the reader's sources test with KeywordAt are exactly the table's
# names. (The reader dispatches on its own if/else chain; this keeps the
# two in step.)
# usage: keyword_table.sh PRINT_KEYWORDS SOURCE_DIR
set -euo pipefail
printer=$1
src=$2/src/config

from_reader=$(grep -ho 'KeywordAt(line, "[A-Za-z]*")' "$src"/*.cpp |
  sed 's/.*"\(.*\)")/\1/' | tr 'A-Z' 'a-z' | sort -u)
if [ -z "$from_reader" ]; then
  echo "FAIL: no KeywordAt(line, \"...\") found in $src; the reader has changed"
  echo "its dispatch: let it use ControlFileKeywords() or adapt this check"
  exit 1
fi
from_table=$("$printer" | awk '{print $2}' | sort -u)
if [ "$from_reader" != "$from_table" ]; then
  echo "FAIL: the reader and the keyword table (src/config/keywords.cpp) differ"
  diff <(echo "$from_reader") <(echo "$from_table") | sed 's/^</reader only:/; s/^>/table only: /' | grep only
  exit 1
fi
echo "ok: $(wc -l <<<"$from_table") keywords in the reader and the table"
