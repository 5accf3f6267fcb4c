#!/usr/bin/env bash
# The web page's figures for the demo (bench/web/bench.js), then the desktop build's idle
# CPU at a dialogue line from bench/startup.sh, for the comparison. Prints figures;
# asserts nothing about them.
#
#   bench/web.sh [BUILD_DIR] [WEB_BUILD_DIR]   (defaults: build, build-web; `make web-bench`)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
src=$(cd "$here/.." && pwd)
build=$(cd "${1:-build}" && pwd)
web=$(cd "${2:-build-web}" && pwd)
[ -f "$web/quillmere.wasm" ] || { echo "no web build in $web (make web-build)" >&2; exit 1; }
[ -f "$build/demo/qms/game.qmp" ] || { echo "the demo is not built in $build (make build)" >&2; exit 1; }

work=$web/bench
mkdir -p "$work/npm"
if ! cmp -s "$src/tests/web/package-lock.json" "$work/npm/package-lock.json" || [ ! -d "$work/npm/node_modules/puppeteer-core" ]; then
  cp "$src/tests/web/package.json" "$src/tests/web/package-lock.json" "$work/npm/"
  npm ci --prefix "$work/npm" --ignore-scripts --no-audit --no-fund --loglevel=error
fi
"$build/tools/web/quillmere-web" --engine "$web" --id quillmere-demo --title "Quillmere demo" "$build/demo" "$work/site" >/dev/null
QM_WEB_WORK=$work QM_CHROMIUM=$(command -v chromium) node "$here/web/bench.js"

echo
echo "The desktop build at the same line (bench/startup.sh, one run):"
RUNS=1 bash "$here/startup.sh" "$build" | grep -E "^idle CPU at a dialogue line" || echo "(bench/startup.sh gave no figure)"
