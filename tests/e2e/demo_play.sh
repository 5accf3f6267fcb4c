# The demo game, played in a real window as a player would, from the title through every
# branch of its choice to the end of its second script, with one save and one load; the
# screen is compared with the demo's own pictures at each step. Before that, the demo's
# lint refuses what it must (a line too long, an unknown command); quillmere-build's own
# refusals are tested in kit.sh.
#
# QM_SCREENSHOT=path keeps the README's screenshot (the first line of the second branch).
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"

DEMO=$QM_BUILD/demo
MEDIA=$DEMO/src/media  # the source folder quillmere-build read: the pictures as drawn
[ -f "$DEMO/qms/game.qmp" ] || fail "the demo is not built ($DEMO/qms/game.qmp missing)"

# ---- The build's checks ---------------------------------------------------------------
mkdir -p "$WORK/lint"
cp "$MEDIA"/*.bmp "$MEDIA/config.qms" "$WORK/lint/"
printf '%s\n' '一二三四五六七八九十一二三四五六七八九十\n二\n三\n四' 'n 墨羽' 'Hello' >"$WORK/long.utf8"
iconv -f UTF-8 -t GB2312 "$WORK/long.utf8" >"$WORK/lint/long.qms"
err=$("$DEMO/bin/demo-lint" "$WORK/lint" long.qms 2>&1) && fail "demo-lint passed a five-row line"
grep -q "^long.qms:1: dialogue does not fit the message window: '四' would stand at (20, 238)" <<<"$err" ||
  fail "demo-lint did not refuse the fifth row: $err"
grep -q "^long.qms:3: unknown command Hello" <<<"$err" || fail "demo-lint did not refuse 'Hello': $err"
# A backslash before "\n": the window passes the first over and begins a row at the "\n".
printf '%s\n' '甲\\n乙' | iconv -f UTF-8 -t GB2312 >"$WORK/lint/escape.qms"
err=$("$DEMO/bin/demo-lint" "$WORK/lint" escape.qms 2>&1) && fail "demo-lint passed an unknown escape"
grep -qF 'escape.qms:1: unknown escape "\\"' <<<"$err" || fail "demo-lint did not refuse the escape: $err"
grep -q "single-byte 'n'" <<<"$err" && fail "demo-lint took the row break after a backslash for a dropped byte: $err"

# ---- Where things stand on screen, from the scripts and the pictures' sizes -----------
# A character is bottom-aligned: y = 240 - height. "mr s f": x = int(320 f) - width / 2.
read -r GIRL_W GIRL_H < <(picture_size "$MEDIA/chara_moyu.bmp")
read -r MAN_W MAN_H < <(picture_size "$MEDIA/chara_ferryman.bmp")
read -r BOAT_W BOAT_H < <(picture_size "$MEDIA/chara_boat.bmp")
GIRL_X=$((96 - GIRL_W / 2)) GIRL_Y=$((240 - GIRL_H))  # mr 0 0.3
GIRL_PX=$((GIRL_W / 2)) GIRL_PY=104                   # a point of her robe, in the picture
GIRL_COLOUR=$(picture_colour "$MEDIA/chara_moyu.bmp" $GIRL_PX $GIRL_PY)
LANTERN_COLOUR=$(picture_colour "$MEDIA/chara_lantern.bmp" 32 42)  # the lit paper
MAN_COLOUR=$(picture_colour "$MEDIA/chara_ferryman.bmp" 52 105)     # his coat
BOAT_COLOUR=$(picture_colour "$MEDIA/chara_boat.bmp" 40 30)         # the hull
read -r WIN_W WIN_H < <(picture_size "$MEDIA/message.bmp")
WIN_X=$(((320 - WIN_W) / 2)) WIN_Y=$((240 - WIN_H))
WIN_PX=$((WIN_W - 8)) WIN_PY=8  # inside the frame, right of where text can reach
WINDOW_COLOUR=$(picture_colour "$MEDIA/message.bmp" $WIN_PX $WIN_PY)
ROW_COLOUR=$(picture_colour "$MEDIA/select.bmp" 5 8)
read -r BOX_W BOX_H < <(picture_size "$MEDIA/message_name.bmp")
BOX_X=$((16 + BOX_W - 4)) BOX_Y=$((WIN_Y - BOX_H + 10))  # nameX 16; right of any name
BOX_COLOUR=$(picture_colour "$MEDIA/message_name.bmp" $((BOX_W - 4)) 10)
TITLE_PANEL=$(picture_colour "$MEDIA/title.jpg" 290 173)
TITLE_SKY=$(picture_colour "$MEDIA/title.jpg" 160 8)
DUSK=$(picture_colour "$MEDIA/bg_lake_dusk.jpg" 302 10)
NIGHT=$(picture_colour "$MEDIA/bg_night_lake.jpg" 300 10)
HUT=$(picture_colour "$MEDIA/bg_hut.jpg" 300 10)
SAVE_BACK=$(picture_colour "$MEDIA/back_save.jpg" 10 230)
LOAD_BACK=$(picture_colour "$MEDIA/back_load.jpg" 10 230)
ESCAPE=$(picture_colour "$DEMO/qms/escape.jpg" 176 106)

# ---- Playing -------------------------------------------------------------------------
# The game is started the way `make demo` starts it, by scripts/run-demo.sh, from a copy
# of the build (so that the saves made here stay here).
mkdir -p "$WORK/build/demo"
ln -s "$QM_BIN" "$WORK/build/quillmere"
ln -s "$DEMO/bin" "$WORK/build/demo/bin"
cp -r "$DEMO/qms" "$WORK/build/demo/"
rm -rf "$WORK/build/demo/qms/save"

err=$(unset DISPLAY; bash "$QM_SRC/scripts/run-demo.sh" "$WORK/build" 2>&1) && fail "run-demo.sh started without a display"
[ "$err" = "The demo needs a display: run 'make demo' inside an X session (DISPLAY is not set)." ] ||
  fail "run-demo.sh without a display said: $err"

start_xvfb
bash "$QM_SRC/scripts/run-demo.sh" "$WORK/build" 2>"$WORK/stderr" &
PID=$!  # run-demo.sh replaces itself with the engine
cd "$WORK/build/demo"
win=$(wait_window "Quillmere \[release\]") || fail "no game window captioned 'Quillmere [release]'"
xdotool windowfocus --sync "$win"

# The title: its picture, and the first item highlighted (white text), the second not.
wait_colour "$win" 290 173 "$TITLE_PANEL" 10 "title menu panel"
shot "$win" "$WORK/title.png"
expect_colour "$WORK/title.png" 160 8 "$TITLE_SKY" "title sky"
[ "$(white_pixels "$WORK/title.png" 226 149 53 12)" -gt 10 ] || fail "the new-game item is not highlighted"
[ "$(white_pixels "$WORK/title.png" 226 167 53 12)" -eq 0 ] || fail "the load item is highlighted"

# Run 1: a new game. The first line: the dusk lake behind the message window.
press z
wait_colour "$win" $((WIN_X + WIN_PX)) $((WIN_Y + WIN_PY)) "$WINDOW_COLOUR" 5 "message window"
shot "$win" "$WORK/line1.png"
expect_colour "$WORK/line1.png" 302 10 "$DUSK" "dusk background"
[ "$(white_pixels "$WORK/line1.png" 20 182 280 12)" -gt 30 ] || fail "no white text in the first row"
expect_not_colour "$WORK/line1.png" $BOX_X $BOX_Y "$BOX_COLOUR" "name box shown for the narrator"

# Hide and show the window; look at the escape screen and come back.
wait_still "$win"
press q
wait_colour "$win" $((WIN_X + WIN_PX)) $((WIN_Y + WIN_PY)) "$(picture_colour "$MEDIA/bg_lake_dusk.jpg" $((WIN_X + WIN_PX)) $((WIN_Y + WIN_PY)))" 3 "hidden window"
press q
wait_colour "$win" $((WIN_X + WIN_PX)) $((WIN_Y + WIN_PY)) "$WINDOW_COLOUR" 3 "window shown again"
press Tab
wait_colour "$win" 176 106 "$ESCAPE" 3 "escape screen"
press z
wait_colour "$win" $((WIN_X + WIN_PX)) $((WIN_Y + WIN_PY)) "$WINDOW_COLOUR" 3 "back from the escape screen"

# Skip until the girl stands at 0.3 of the width, then save into slot 1 (0.qmd).
skip_until "$win" $((GIRL_X + GIRL_PX)) $((GIRL_Y + GIRL_PY)) "$GIRL_COLOUR" 15 "the girl entering at mr 0 0.3"
wait_still "$win"
press e
wait_colour "$win" 65 75 "$ROW_COLOUR" 3 "system menu's first row"
shot "$win" "$WORK/menu.png"
expect_colour "$WORK/menu.png" 302 10 "$DUSK" "system menu over the background"
expect_not_colour "$WORK/menu.png" $((GIRL_X + GIRL_PX)) $((GIRL_Y + GIRL_PY)) "$GIRL_COLOUR" "character behind the system menu"
press z
wait_colour "$win" 10 230 "$SAVE_BACK" 3 "save screen"
press z
for _ in $(seq 30); do [ -f qms/save/0.qmd ] && break; sleep 0.1; done
[ -f qms/save/0.qmd ] || fail "no save file after saving into slot 1"
# 1684 bytes of record and label count (no labels yet), then the 140-byte block of the
# music playing: marker QMEX, version 1, body length 128, the name.
[ "$(stat -c %s qms/save/0.qmd)" -eq 1824 ] || fail "save file is $(stat -c %s qms/save/0.qmd) bytes, want 1824 (no labels yet, the music block)"
[ "$(tail -c +1685 qms/save/0.qmd | head -c 4)" = "QMEX" ] || fail "no music block after the label count"
[ "$(tail -c +1697 qms/save/0.qmd | head -c 8)" = "dusk.ogg" ] || fail "the save does not keep the music dusk.ogg"
[ "$(head -c 88 qms/save/0.qmd | tail -c 8)" = "main.qms" ] || fail "the save does not name main.qms"
wait_colour "$win" $((WIN_X + WIN_PX)) $((WIN_Y + WIN_PY)) "$WINDOW_COLOUR" 3 "back at the line after saving"

# The choice: three rows over the hut (the 4-row system menu has a gap at y 140).
choose() {  # row number: 0, 1 or 2
  skip_until "$win" 65 140 "$ROW_COLOUR" 20 "the three-row choice"
  shot "$win" "$WORK/choice$1.png"
  expect_colour "$WORK/choice$1.png" 300 10 "$HUT" "choice over the hut"
  [ "$(white_pixels "$WORK/choice$1.png" 60 88 200 12)" -gt 10 ] || fail "first choice row not highlighted"
  local i
  for ((i = 0; i < $1; i++)); do press s; done
  press z
}
# After a branch: skip to the night lake of the second script, then on to the title.
to_the_end() {
  skip_until "$win" 300 10 "$NIGHT" 20 "night.qms (reached through switch)"
  skip_until "$win" 290 173 "$TITLE_PANEL" 20 "the title after the end of night.qms"
}

choose 0
wait_colour "$win" 160 58 "$LANTERN_COLOUR" 3 "branch 0: the lantern risen to (128, 16)"
to_the_end

# Run 2: load slot 1 from the title; the saved line comes back with its stage.
press s z
wait_colour "$win" 10 230 "$LOAD_BACK" 3 "load screen"
press z
wait_colour "$win" $((GIRL_X + GIRL_PX)) $((GIRL_Y + GIRL_PY)) "$GIRL_COLOUR" 5 "the girl after loading"
shot "$win" "$WORK/loaded.png"
expect_colour "$WORK/loaded.png" 302 10 "$DUSK" "dusk background after loading"
expect_colour "$WORK/loaded.png" $((WIN_X + WIN_PX)) $((WIN_Y + WIN_PY)) "$WINDOW_COLOUR" "message window after loading"
choose 1
wait_colour "$win" 262 135 "$MAN_COLOUR" 3 "branch 1: the ferryman back at x 210"
expect_colour "$WORK/poll.png" $BOX_X $BOX_Y "$BOX_COLOUR" "name box for the girl's line"
if [ -n "${QM_SCREENSHOT:-}" ]; then
  sleep 3
  shot "$win" "$QM_SCREENSHOT"
fi
to_the_end

# Run 3: the load item is highlighted now; load again and take the third branch.
press z
wait_colour "$win" 10 230 "$LOAD_BACK" 3 "load screen"
press z
choose 2
wait_colour "$win" 198 158 "$BOAT_COLOUR" 3 "branch 2: the paper boat at mr 3 0.62"
to_the_end

press Escape
wait_exit $PID
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc"
[ ! -s "$WORK/stderr" ] || fail "stderr: $(cat "$WORK/stderr")"
echo "demo_play: 1 passed, 0 failed"
