#!/bin/bash
# Makes sure the Debian packages a target needs are there. As root, installs
# what is missing; otherwise says what is missing and fails.
# usage: scripts/deps.sh PACKAGE...
set -euo pipefail
missing=()
for pkg in "$@"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # The test peers (binkd) are run by the tests alone, on 127.0.0.1: keep
  # the package's own daemon, which would listen on every interface, from
  # being started now or at the next boot.
  policy=/usr/sbin/policy-rc.d
  made_policy=
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && made_policy=1
  fi
  status=0
  apt-get install -y -qq "${missing[@]}" >/dev/null || status=$?
  [ -n "$made_policy" ] && rm -f "$policy"
  [ "$status" -eq 0 ] || exit "$status"
  for pkg in "${missing[@]}"; do
    if [ "$pkg" = binkd ] && command -v systemctl >/dev/null && [ -d /run/systemd/system ]; then
      systemctl disable --now binkd >/dev/null 2>&1 || true
    fi
  done
else
  echo "Missing Debian packages: ${missing[*]}"
  echo "Install them with: sudo apt-get install ${missing[*]}"
  exit 1
fi
