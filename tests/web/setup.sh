#!/usr/bin/env bash
# Prepares the browser tests in QM_WEB_WORK: puppeteer-core from npm (this folder's
# package-lock.json), the demo published with quillmere-web, a small broken game (a
# missing picture), and the desktop build's pictures of the play test's moments.
# Exits 77 (skipped) when there is no web build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
: "${QM_WEB_BUILD:?}" "${QM_WEB_TOOL:?}" "${QM_BUILD:?}" "${QM_WEB_WORK:?}" "${QM_WEB_SHOTS:?}"
publish() { "$QM_WEB_TOOL" --engine "$QM_WEB_BUILD" "$@"; }
media=$QM_BUILD/demo/.quillmere-build/media  # the demo's members as quillmere-build packed them

if [ ! -f "$QM_WEB_BUILD/quillmere.wasm" ]; then
  echo "no web build in $QM_WEB_BUILD (make web-build): the browser tests are skipped"
  exit 77
fi
[ -f "$QM_BUILD/demo/qms/game.qmp" ] || { echo "the demo is not built in $QM_BUILD" >&2; exit 1; }

work=$QM_WEB_WORK
mkdir -p "$work/npm"
if ! cmp -s "$here/package-lock.json" "$work/npm/package-lock.json" || [ ! -d "$work/npm/node_modules/puppeteer-core" ]; then
  cp "$here/package.json" "$here/package-lock.json" "$work/npm/"
  npm ci --prefix "$work/npm" --ignore-scripts --no-audit --no-fund --loglevel=error
fi

rm -rf "$work/site" "$work/broken" "$work/broken-site" "$work/badsound" "$work/badsound-site" "$work/edges" "$work/edges-site" "$work/shots" "$work/game" "$work/transit" "$work/transit-site"
publish --id quillmere-demo --title "Quillmere demo" "$QM_BUILD/demo" "$work/site"

# The broken game: the demo's pictures with a first script that shows one that is not
# there, named in Chinese so that the report's GB2312 is converted on both sides.
mkdir -p "$work/broken/media" "$work/broken/game/qms"
cp "$media"/* "$work/broken/media/"
printf 'bg 湖底.jpg\n' | iconv -f UTF-8 -t GB2312 >"$work/broken/media/main.qms"
"$QM_BUILD/tools/pack/quillmere-pack" "$work/broken/media" "$work/broken/game/qms/game.qmp" >/dev/null
cp "$QM_BUILD"/demo/qms/{config.qms,hzk12.hzk,escape.jpg} "$work/broken/game/qms/"
publish --id quillmere-broken "$work/broken/game" "$work/broken-site"

# A game whose first music is no sound at all.
mkdir -p "$work/badsound/media" "$work/badsound/game/qms"
cp "$media"/* "$work/badsound/media/"
head -c 4000 /dev/urandom >"$work/badsound/media/broken.ogg"
printf 'bgm broken.ogg\n' >"$work/badsound/media/main.qms"
"$QM_BUILD/tools/pack/quillmere-pack" "$work/badsound/media" "$work/badsound/game/qms/game.qmp" >/dev/null
cp "$QM_BUILD"/demo/qms/{config.qms,hzk12.hzk,escape.jpg} "$work/badsound/game/qms/"
publish --id quillmere-badsound "$work/badsound/game" "$work/badsound-site"

# A debug-mode game (loose files, read through stdio) whose pictures are cut at every
# edge of the screen: the demo's pictures and settings with a script of its own.
mkdir -p "$work/edges/game/qms/media"
cp "$media"/* "$work/edges/game/qms/media/"
cp "$QM_BUILD"/demo/qms/{hzk12.hzk,escape.jpg} "$work/edges/game/qms/"
printf 'debug\n' >"$work/edges/game/qms/config.qms"
printf '%s\n' 'bg bg_hut.jpg' 'cr 0 chara_moyu.bmp' 'mx 0 -40' 'my 0 -30' \
  'cr 1 chara_ferryman.bmp' 'mx 1 270' 'my 1 190' 'cr 2 chara_lantern.bmp' 'mx 2 -20' 'my 2 210' \
  'cr 3 chara_boat.bmp' 'mx 3 300' 'my 3 -10' 'n 墨羽' '四角都切开了。' 'n ~' '再来一次。' |
  iconv -f UTF-8 -t GB2312 >"$work/edges/game/qms/media/main.qms"
publish --id quillmere-edges "$work/edges/game" "$work/edges-site"

# A debug-mode game of fades and a dissolve at two frames a second, so that the page can
# catch every frame of them (at fps 1 a frame drawn within a millisecond is not held):
# the demo's pictures with a script of its own. The wait lets the key that ended the
# line go up before the first fade begins.
mkdir -p "$work/transit/game/qms/media"
cp "$media"/* "$work/transit/game/qms/media/"
cp "$QM_BUILD"/demo/qms/{hzk12.hzk,escape.jpg} "$work/transit/game/qms/"
printf 'debug\nfps 2\n' >"$work/transit/game/qms/config.qms"
printf '%s\n' 'n ~' '开始。' 'wait 1500' 'bg bg_hut.jpg' 'cr 0 chara_moyu.bmp' 'mr 0 0.5' 'fadein 1000' 'bg bg_lake_dusk.jpg' 'cr 0 ~' \
  'cr 1 chara_ferryman.bmp' 'mx 1 190' 'dissolve 1500' 'fadeout 1000' 'n ~' '完。' |
  iconv -f UTF-8 -t GB2312 >"$work/transit/game/qms/media/main.qms"
publish --id quillmere-transit "$work/transit/game" "$work/transit-site"

# The desktop's pictures: both visits of the play test, in one game folder so that the
# second finds the first one's save.
mkdir -p "$work/shots" "$work/game"
cp -r "$QM_BUILD/demo/qms" "$work/game/"
rm -rf "$work/game/qms/save"
keys() { node -e "console.log(require('$here/play.json').$1.join(' '))"; }
# shellcheck disable=SC2046
"$QM_WEB_SHOTS" "$work/game" "$work/shots/first" $(keys first)
# shellcheck disable=SC2046
"$QM_WEB_SHOTS" "$work/game" "$work/shots/second" $(keys second)
cp -r "$work/edges/game" "$work/edges/desktop"
"$QM_WEB_SHOTS" "$work/edges/desktop" "$work/shots/edges" z z z
cp -r "$work/transit/game" "$work/transit/desktop"
# The frames from the second press on (the one that ends the line); "left" acts nowhere.
QM_SHOTS_FROM_KEY=2 "$QM_WEB_SHOTS" "$work/transit/desktop" "$work/shots/transit" z z left left left

# The desktop's report for the broken game, to hold the page's overlay against.
"$QM_WEB_SHOTS" "$work/broken/game" "$work/shots/broken" z 2>"$work/broken.stderr" && {
  echo "the broken game did not fail on the desktop" >&2; exit 1; }
grep -q '^ERROR!: ' "$work/broken.stderr" || { echo "no ERROR! line from the broken game" >&2; exit 1; }
SDL_AUDIODRIVER=dummy "$QM_WEB_SHOTS" "$work/badsound/game" "$work/shots/badsound" z 2>"$work/badsound.stderr" && {
  echo "the game with a broken sound did not fail on the desktop" >&2; exit 1; }
grep -q '^ERROR!: ' "$work/badsound.stderr" || { echo "no ERROR! line from the broken sound" >&2; exit 1; }
echo "web tests ready in $work: $(ls "$work/shots" | wc -l) desktop pictures"
