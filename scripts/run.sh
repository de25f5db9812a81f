#!/usr/bin/env bash
# Sets up the machine, builds the game and its demo data, and starts the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" "$root/build"
if [ ! -x "$root/build/reelparade" ]; then
  echo "Built the demo data in build/DATAS; the game program is not built yet."
  exit 0
fi
cd "$root/build"
exec ./reelparade "$@"
