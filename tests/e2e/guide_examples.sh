# The README's packaging example, docs/examples/build-game.sh, run as an author would:
# UTF-8 sources and pictures in src/, the tools on PATH, a release-mode game out. The
# engine then starts on it without a display and is still at the title after two
# seconds (no fatal report). The scripts themselves are run by tests/engine/test_guide.cpp.
source "$(dirname "$0")/lib/common.bash"
unset DISPLAY
export SDL_VIDEODRIVER=dummy
EX=$QM_SRC/docs/examples
export PATH="$QM_BUILD/tools/pack:$QM_BUILD/tools/font:$PATH"

game=$WORK/game
mkdir -p "$game/src" "$game/qms"
cp "$EX/config.qms" "$EX/choice.qms" "$game/src/"
mv "$game/src/choice.qms" "$game/src/main.qms"
convert -size 300x60 xc:'rgb(0,0,128)' BMP3:"$game/src/message.bmp"
convert -size 72x20 xc:'rgb(0,128,0)' BMP3:"$game/src/message_name.bmp"
convert -size 200x20 xc:'rgb(128,128,128)' BMP3:"$game/src/select.bmp"
for f in title back_save back_load street; do convert -size 320x240 xc:'rgb(90,60,30)' "$game/src/$f.jpg"; done
convert -size 320x240 xc:white "$game/qms/escape.jpg"
echo "fps 15" >"$game/qms/config.qms"

cd "$game"
out=$(bash "$EX/build-game.sh" 2>&1) || fail "build-game.sh failed: $out"
grep -q "qms/game.qmp: 9 members" <<<"$out" || fail "package summary missing: $out"
grep -Eq '^ +[0-9]+  main\.qms$' <<<"$out" || fail "main.qms not listed as found: $out"
[ "$(stat -c %s qms/hzk12.hzk)" -eq 212064 ] || fail "font is $(stat -c %s qms/hzk12.hzk) bytes"
[ "$(head -c 12 qms/media/main.qms | iconv -f GB2312 -t UTF-8)" = "bg street.jp" ] || fail "main.qms not converted"

set +e
timeout 2 "$QM_BIN" >"$WORK/stdout" 2>"$WORK/stderr"
status=$?
set -e
[ "$status" -eq 124 ] || fail "the game ended with status $status before the timeout: $(cat "$WORK/stderr")"
[ ! -s "$WORK/stderr" ] || fail "stderr: $(cat "$WORK/stderr")"

# The story and staging examples build into a game the checker passes cleanly: every
# value the variables take is explored, and the waits and fades need no player.
story=$WORK/story
mkdir -p "$story/src" "$story/qms"
cp src/config.qms src/*.bmp src/*.jpg "$story/src/"
cp src/street.jpg "$story/src/room.jpg"
convert -size 60x150 xc:'rgb(200,40,40)' BMP3:"$story/src/hero.bmp"
{ cat "$EX/story.qms"; echo "switch staging.qms"; } >"$story/src/main.qms"
cp "$EX/staging.qms" "$story/src/"
cp qms/config.qms qms/escape.jpg "$story/qms/"
(cd "$story" && bash "$EX/build-game.sh" >/dev/null 2>&1) || fail "build-game.sh failed on the story examples"
sox -n -r 22050 -b 16 -c 1 "$story/qms/media/knock.wav" synth 0.2 sine 440 2>/dev/null
(cd "$story" && quillmere-pack qms/media qms/game.qmp >/dev/null) || fail "repacking with knock.wav failed"
out=$("$QM_BUILD/tools/check/quillmere-check" "$story" 2>&1) || fail "quillmere-check on the story examples: $out"
grep -q "9 of 9 dialogue lines reached, 0 errors, 0 warnings, 0 notes" <<<"$out" || fail "story examples: $out"

# A game without a single BMP still builds (the glob of a missing kind is no error).
rm src/*.bmp
bash "$EX/build-game.sh" >/dev/null 2>&1 || fail "build-game.sh failed without BMP pictures"

# A character GB2312 lacks stops the build.
printf 'n ~\n표\n' >src/bad.qms
bash "$EX/build-game.sh" >/dev/null 2>&1 && fail "build-game.sh packed a script with a Korean letter"
echo "guide_examples: 1 passed, 0 failed"
