#!/usr/bin/env bash
# quillmere-web: publishes a game folder as a static web page.
#
#   quillmere-web [--id NAME] [--title TEXT] GAME OUT
#
# GAME is a game folder as the engine runs it (GAME/qms/config.qms, the package, the
# font, the cover picture, or loose media in debug mode). OUT receives index.html, the
# engine (quillmere.js, quillmere.wasm), the JPEG decoder, game.json (the list of the
# game's files) and game/qms/..., the game's files unchanged; qms/save/ is left out,
# since the browser keeps the saves. Any static web server can serve OUT.
#
# NAME (default: GAME's folder name) names the game's saves in the browser: two games
# served from one site need two names. The engine files are taken from QM_WEB_ENGINE
# (default: the folder this script was installed in by the web build).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
engine=${QM_WEB_ENGINE:-$here}

die() { echo "quillmere-web: $*" >&2; exit 1; }
usage() { echo "usage: quillmere-web [--id NAME] [--title TEXT] GAME OUT" >&2; exit 2; }

id='' title=''
while [ $# -gt 0 ]; do
  case $1 in
    --id) [ $# -ge 2 ] || usage; id=$2; shift 2 ;;
    --title) [ $# -ge 2 ] || usage; title=$2; shift 2 ;;
    --help|-h) usage ;;
    --) shift; break ;;
    -*) usage ;;
    *) break ;;
  esac
done
[ $# -eq 2 ] || usage
game=$1 out=$2

[ -d "$game" ] || die "no game folder: $game"
[ -f "$game/qms/config.qms" ] || die "$game is not a game folder: $game/qms/config.qms is missing"
for f in quillmere.js quillmere.wasm jpeg-turbo.wasm index.html quillmere-page.js; do
  [ -f "$engine/$f" ] || die "the web engine is not built: $engine/$f is missing (run 'make web')"
done

[ -n "$id" ] || id=$(basename "$(cd "$game" && pwd)")
id=$(printf '%s' "$id" | tr -c 'A-Za-z0-9_.-' '_')
[ -n "$title" ] || title="$id"

json_string() {  # a JSON string literal of $1 (the names are bytes; JSON wants UTF-8)
  local s=$1
  s=${s//\\/\\\\}
  s=${s//\"/\\\"}
  s=${s//$'\t'/\\t}
  printf '"%s"' "$s"
}
html_text() {
  local s=$1
  s=${s//&/&amp;}
  s=${s//</&lt;}
  s=${s//>/&gt;}
  printf '%s' "$s"
}

mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -rf "$out/game"
mkdir -p "$out/game"

# The game's files, as they are, in a stable order.
files=()
while IFS= read -r -d '' f; do
  files+=("${f#./}")
done < <(cd "$game" && find qms -path qms/save -prune -o -type f -print0 | LC_ALL=C sort -z)
[ ${#files[@]} -gt 0 ] || die "$game has no files under qms/"

total=0
entries=()
for f in "${files[@]}"; do
  case $f in *$'\n'*|*'"'*) die "file name not publishable: $f" ;; esac
  mkdir -p "$out/game/$(dirname "$f")"
  cp "$game/$f" "$out/game/$f"
  size=$(stat -c %s "$game/$f")
  total=$((total + size))
  entries+=("    {\"path\": $(json_string "$f"), \"size\": $size}")
done

for f in quillmere.js quillmere.wasm jpeg-turbo.wasm quillmere-page.js; do
  cp "$engine/$f" "$out/$f"
done
for f in quillmere.wasm jpeg-turbo.wasm; do
  total=$((total + $(stat -c %s "$engine/$f")))
done
shopt -u patsub_replacement 2>/dev/null || true  # '&' in the title stays an '&'
page=$(<"$engine/index.html")
printf '%s\n' "${page//@TITLE@/$(html_text "$title")}" >"$out/index.html"

{
  printf '{\n  "id": %s,\n  "title": %s,\n  "totalBytes": %d,\n  "files": [\n' \
    "$(json_string "$id")" "$(json_string "$title")" "$total"
  for i in "${!entries[@]}"; do
    printf '%s%s\n' "${entries[$i]}" "$([ "$i" -lt $((${#entries[@]} - 1)) ] && echo ,)"
  done
  printf '  ]\n}\n'
} >"$out/game.json"

echo "quillmere-web: $game published to $out (${#files[@]} game files; serve the folder with any web server)"
