#!/bin/bash
# Builds the Debian package kelto_VERSION_ARCH.deb: a release build with
# Debian's build flags (hardening included; the release -O3 comes after
# their -O2 and wins), packed by CPack from the install rules with the
# programs stripped, then checked with lintian when lintian is there.
# usage: scripts/deb.sh BUILD_DIR [JOBS]
set -euo pipefail
dir=$1
jobs=${2:-2}
cd "$(dirname "$0")/.."

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
# The banner shows the build date on purpose: -Wdate-time stays quiet.
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS) -Wno-date-time"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build "$dir" -j "$jobs"
rm -f "$dir"/kelto_*.deb
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls "$dir"/kelto_*.deb)
echo "Built $deb"
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'

if command -v lintian >/dev/null; then
  echo "lintian $deb:"
  lintian --fail-on error --info "$deb" && echo "lintian: no errors"
else
  echo "lintian is not installed; not checked."
fi
