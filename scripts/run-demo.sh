#!/usr/bin/env bash
# Plays the demo game in a window: `make demo` runs this after building.
#
#   scripts/run-demo.sh [BUILD_DIR]
#
# The engine reads qms/ under its working directory, so the game runs from the demo's
# build folder, BUILD_DIR/demo. The window is 320x240; SDL12COMPAT_WINDOW_SCALING=2 in
# the environment doubles it (see the README).
set -euo pipefail

build=${1:-build}
game=$build/demo
engine=$build/quillmere

if [ ! -x "$engine" ] || [ ! -f "$game/qms/game.qmp" ]; then
  echo "The demo is not built in $build: run 'make demo' (or 'make build') first." >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ] || ! "$game/bin/demo-has-display" 2>/dev/null; then
  echo "The demo needs a display: run 'make demo' inside an X session (DISPLAY is ${DISPLAY:-not set}${DISPLAY:+ but cannot be reached})." >&2
  exit 1
fi

engine=$(cd "$(dirname "$engine")" && pwd)/$(basename "$engine")
cd "$game"
exec "$engine"
