#!/bin/bash
# The Debian package of this build tree, made by CPack as `make deb` makes
# it, once for all the package tests:
#   build    packs it into BUILD_DIR/deb-test/ and checks its control fields
#            and its files (those of installed-files.txt under /usr, with the
#            copyright file and the compressed changelog where Debian wants
#            them)
# and then, that package unpacked with dpkg-deb -x into a temporary root,
# the installed programs at work:
#   demo     the demo (scripts/demo.sh) run with the installed kelto and keltool
#   version  the installed `kelto --version`
# usage: deb_package.sh CPACK BUILD_DIR SOURCE_DIR build|demo|version
set -euo pipefail
cpack=$1
build=$2
src=$3
mode=$4
here=$(cd "$(dirname "$0")" && pwd)
out=$build/deb-test
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

fail() { echo "FAIL: $*"; exit 1; }

version=$(sed -n 's/.*kVersion = "\(.*\)".*/\1/p' "$src/src/common/version.h")
if [ "$mode" = build ]; then
  rm -rf "$out"
  "$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$tmp/cpack.log" 2>&1 ||
    { cat "$tmp/cpack.log"; fail "cpack"; }
fi
deb=$(ls "$out"/kelto_*.deb) || fail "no package in $out (the build test failed?)"

check_package() {
  field() { dpkg-deb -f "$deb" "$1"; }
  [ "$(field Package)" = kelto ] || fail "Package: $(field Package)"
  [ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
  [ "$(field Section)" = mail ] || fail "Section: $(field Section)"
  [ "$(field Priority)" = optional ] || fail "Priority: $(field Priority)"
  [[ "$(field Maintainer)" == *"<"*"@"*">" ]] || fail "Maintainer: $(field Maintainer)"
  [[ "$(field Depends)" == *libc6* ]] || fail "Depends found from the binaries: $(field Depends)"
  [ "$(field Description | wc -l)" -gt 5 ] || fail "no long description"

  # The package's files: the install tree under /usr, nothing else.
  dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort >"$tmp/found"
  LC_ALL=C sort "$here/installed-files.txt" | diff -u - "$tmp/found" || fail "package files"
  dpkg-deb -x "$deb" "$tmp/root"
  cmp "$tmp/root/usr/share/doc/kelto/copyright" "$src/packaging/copyright" || fail "copyright"
  zcat "$tmp/root/usr/share/doc/kelto/changelog.gz" | head -1 | grep -q "^kelto ($version) " ||
    fail "changelog.gz does not begin with version $version"
  echo "ok: $(basename "$deb") has the fields and the files of the package"
}

[ "$mode" = build ] && { check_package; exit 0; }
dpkg-deb -x "$deb" "$tmp/root"
kelto=$tmp/root/usr/bin/kelto
keltool=$tmp/root/usr/bin/keltool
case "$mode" in
  version)
    mkdir "$tmp/empty"
    (cd "$tmp/empty" && "$kelto" --version) >"$tmp/version" ||
      fail "kelto --version ended with status $?"
    head -1 "$tmp/version" | grep -qx "Kelto $version" ||
      fail "kelto --version printed: $(head -1 "$tmp/version")"
    [ -z "$(ls -A "$tmp/empty")" ] || fail "kelto --version wrote $(ls -A "$tmp/empty")"
    echo "ok: the installed kelto --version says Kelto $version"
    ;;
  demo)
    KELTO=$kelto KELTOOL=$keltool DEMO_RUN=$tmp/demo-run \
      "$src/scripts/demo.sh" "$build" >"$tmp/demo.log" 2>&1 ||
      { cat "$tmp/demo.log"; fail "the demo with the installed programs"; }
    replies=$(grep -c 'Reply written' "$tmp/demo.log") || true
    [ "$replies" = 3 ] || { cat "$tmp/demo.log"; fail "$replies replies, not 3"; }
    grep -q 'Announced .* new files' "$tmp/demo-run/KELTO.LOG" || fail "no announcement logged"
    [ -s "$tmp/demo-run/ALLFILES.LST" ] && [ -s "$tmp/demo-run/NEWFILES.LST" ] || fail "no listings"
    [ "$(grep -c 'End, Kelto' "$tmp/demo-run/KELTO.LOG")" = 6 ] || fail "not 6 completed runs in KELTO.LOG (five modes and the quiet run)"
    echo "ok: the demo ran with the packaged kelto and keltool"
    ;;
  *) fail "unknown mode $mode" ;;
esac
