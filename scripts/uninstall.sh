#!/bin/bash
# Removes what `cmake --install` installed: every file its manifest lists
# (under $DESTDIR when that is set, as at install time), then the package's
# own directories under share/doc/kelto when they are left empty. Other
# directories stay, even empty ones: they may have been there before.
# usage: [DESTDIR=...] scripts/uninstall.sh INSTALL_MANIFEST
set -euo pipefail
manifest=$1
if [ ! -f "$manifest" ]; then
  echo "Nothing to uninstall: $manifest is missing (run make install first)."
  exit 1
fi
dirs=()
while IFS= read -r path || [ -n "$path" ]; do
  [ -n "$path" ] || continue
  target="${DESTDIR:-}$path"
  if [ -e "$target" ] || [ -L "$target" ]; then
    echo "-- Removing: $target"
    rm -f -- "$target"
  fi
  case "$path" in */share/doc/kelto/*) dirs+=("$(dirname -- "$target")") ;; esac
done < "$manifest"
# Deepest first, so examples/ goes before share/doc/kelto itself (a
# directory sorts before those inside it).
if [ ${#dirs[@]} -gt 0 ]; then
  printf '%s\n' "${dirs[@]}" | sort -ru | while IFS= read -r dir; do
    rmdir --ignore-fail-on-non-empty -- "$dir" 2>/dev/null || true
  done
fi
