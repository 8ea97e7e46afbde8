#!/bin/bash
# A large synthetic file base for the benchmarks (finder and listings).
#
# usage: bench/make_filebase.sh BUILD_DIR TARGET_DIR [AREAS] [ENTRIES]
#   AREAS   number of file areas (default 1000)
#   ENTRIES FILES.BBS entries per area (default 1000)
#
# TARGET_DIR gets AREA.DAT (through `keltool areas build`), one directory
# F0001/, F0002/, ... per area with its FILES.BBS and its compiled
# FILES.DAT/FILES.DMP (through `keltool files compile`), and the only data
# files that exist: one entry per 100 areas whose description holds
# KELTOSPECIAL and one whose name begins with ZQ. All paths are relative to
# TARGET_DIR; run kelto there. The base is deterministic and is rebuilt only
# when TARGET_DIR/.complete does not name the same size.
set -euo pipefail
build=$(cd "$1" && pwd)
target=$2
areas=${3:-1000}
entries=${4:-1000}
here=$(cd "$(dirname "$0")" && pwd)
keltool="$build/tools/keltool/keltool"

if [ "$(cat "$target/.complete" 2>/dev/null)" = "$areas $entries" ]; then
  exit 0
fi
rm -rf "$target"
mkdir -p "$target"
python3 "$here/make_filebase.py" "$target" "$areas" "$entries"
cd "$target"
"$keltool" areas build areas.txt AREA.DAT
for dir in F[0-9][0-9][0-9][0-9]; do
  "$keltool" files compile "$dir/FILES.BBS" "$dir/"
done
echo "$areas $entries" > .complete
