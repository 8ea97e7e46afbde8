#!/bin/bash
# Builds the demo BBS from its readable sources in demo/ and runs Kelto on it.
# usage: scripts/demo.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
echo "(the demo BBS comes with the later subsystems)"
"$build/kelto" >/dev/null 2>&1 || true
