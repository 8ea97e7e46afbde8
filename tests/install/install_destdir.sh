#!/bin/bash
# `cmake --install` into a temporary DESTDIR, as `make install` does: the
# installed files are exactly those of installed-files.txt under the
# prefix, programs executable and everything else not, the manual pages
# gzipped and readable by man; then scripts/uninstall.sh removes all of it.
# usage: install_destdir.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
src=$2
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
prefix=/opt/kelto-test

fail() { echo "FAIL: $*"; exit 1; }

DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "cmake --install"; }
cp "$build/install_manifest.txt" "$tmp/manifest"

# Exactly the expected files, nothing else.
(cd "$root$prefix" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort) >"$tmp/found"
LC_ALL=C sort "$here/installed-files.txt" >"$tmp/expected"
diff -u "$tmp/expected" "$tmp/found" || fail "installed files differ from installed-files.txt"
[ -z "$(find "$root" -mindepth 1 -maxdepth 1 ! -name "${prefix#/}" ! -name opt)" ] ||
  fail "files outside the prefix"

# The manifest names the same files, by their path without DESTDIR.
sed "s|^|$prefix/|" "$tmp/expected" >"$tmp/expected-manifest"
LC_ALL=C sort "$tmp/manifest" | diff -u "$tmp/expected-manifest" - || fail "install_manifest.txt"

for f in $(cat "$tmp/expected"); do
  mode=$(stat -c %a "$root$prefix/$f")
  case "$f" in
    bin/*) [ "$mode" = 755 ] || fail "$f has mode $mode, not 755" ;;
    *) [ "$mode" = 644 ] || fail "$f has mode $mode, not 644" ;;
  esac
done

# The pages are gzip without a name or time stamp, and render cleanly.
for page in "$root$prefix"/share/man/man*/*.gz; do
  gzip -t "$page" || fail "$page is no gzip file"
  [ "$(od -An -tx1 -j4 -N4 "$page" | tr -d ' ')" = 00000000 ] || fail "$page has a gzip time stamp"
  out=$(zcat "$page" | LC_ALL=C.UTF-8 groff -man -Tutf8 -ww -z 2>&1) || fail "$page: groff failed"
  [ -z "$out" ] || fail "$page: $out"
done
cmp <(zcat "$root$prefix/share/man/man5/kelto.ctl.5.gz") "$src/man/kelto.ctl.5" ||
  fail "kelto.ctl.5.gz is not the source page"

# The installed service units run the installed kelto, and nothing else.
for unit in kelto-find.service kelto-nightly.service; do
  f=$root$prefix/share/doc/kelto/examples/$unit
  execs=$(grep '^ExecStart=' "$f" | sed 's/^ExecStart=\([^ ]*\) .*/\1/' | sort -u)
  [ "$execs" = "$prefix/bin/kelto" ] || fail "$unit runs $execs, not $prefix/bin/kelto"
done

# The installed companion tool runs (without arguments: its usage, status 2).
set +e
"$root$prefix/bin/keltool" >/dev/null 2>"$tmp/usage"
status=$?
set -e
[ $status -eq 2 ] && grep -q '^Usage: keltool' "$tmp/usage" || fail "installed keltool (status $status)"

# Uninstall: every file goes, and the package's doc directory with them.
DESTDIR=$root "$src/scripts/uninstall.sh" "$tmp/manifest" >"$tmp/uninstall.log"
left=$(find "$root" ! -type d)
[ -z "$left" ] || fail "left after uninstall: $left"
[ ! -e "$root$prefix/share/doc/kelto" ] || fail "share/doc/kelto left after uninstall"
[ -d "$root$prefix/share/man/man1" ] || fail "uninstall removed share/man/man1, which is not its own"
echo "ok: installed $(wc -l <"$tmp/expected") files under DESTDIR$prefix and removed them"
