#!/bin/bash
# Builds the Debian package kelto_VERSION_ARCH.deb: a release build with
# Debian's build flags (hardening included; the release -O3 comes after
# their -O2 and wins), packed by CPack from the install rules with the
# programs stripped, then checked with lintian when lintian is there. Ends
# with the package's main fields and lintian's verdict; lintian's whole
# report stays in BUILD_DIR/lintian.txt.
# usage: scripts/deb.sh BUILD_DIR [JOBS] [MAINTAINER]
# MAINTAINER ("Name <email>") is the package's Maintainer field; without it,
# the signer of packaging/changelog's latest entry.
set -euo pipefail
dir=$1
jobs=${2:-2}
maintainer=${3:-}
cd "$(dirname "$0")/.."

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The banner shows the build date on purpose: -Wdate-time stays quiet.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -Wno-date-time"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DKELTO_MAINTAINER="$maintainer" >/dev/null
cmake --build "$dir" -j "$jobs"
rm -f "$dir"/kelto_*.deb
(cd "$dir" && cpack -G DEB >cpack.log 2>&1) || { cat "$dir/cpack.log"; exit 1; }
deb=$(ls "$dir"/kelto_*.deb)
echo "Built $deb"
for f in Package Version Architecture Maintainer Installed-Size Depends Section; do
  echo "  $f: $(dpkg-deb -f "$deb" "$f")"
done

if ! command -v lintian >/dev/null; then
  echo "lintian is not installed; not checked."
  exit 0
fi
status=0
lintian --fail-on error "$deb" >"$dir/lintian.txt" 2>&1 || status=$?
count() { grep -c "^$1: " "$dir/lintian.txt" || true; }
errors=$(count E)
warnings=$(count W)
{ grep '^[EW]: ' "$dir/lintian.txt" || true; } | head -n 5 | sed 's/^/  /'
if [ "$((errors + warnings))" -gt 5 ]; then echo "  ... (all of it in $dir/lintian.txt)"; fi
if [ "$status" -ne 0 ]; then
  echo "lintian: failed, $errors errors, $warnings warnings"
  exit 1
fi
echo "lintian: passed, $errors errors, $warnings warnings"
