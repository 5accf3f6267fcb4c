# A player's session in a real window: title, new game, lines with names, a choice, a
# save into slot 0 through the system menu, exit to the title, load the slot, and the
# same line shown again.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
cat > "$WORK/main.qms" <<'QMS'
bg bg1.bmp
cr 0 girl.bmp
mx 0 40
n 小雪
[你好，\c3世界。]
n ~
旁白的一行。
si 左边
si 右边
sl
if $0 eq 1 right
第一条路。
go end
:right
第二条路。
:end
最后一行。
!
QMS
make_debug_game "$WORK/game" "$WORK/main.qms"
cd "$WORK/game"
"$QM_BIN" 2>"$WORK/stderr" &
PID=$!
win=$(wait_window "Quillmere \[debug\]") || fail "no game window"
xdotool windowfocus --sync "$win"
sleep 0.5

shot "$win" "$WORK/title.png"
expect_rgb "$WORK/title.png" 5 5 120 0 0 "title picture not shown"

press z          # new game
sleep 1
shot "$win" "$WORK/line1.png"
expect_rgb "$WORK/line1.png" 5 5 200 160 80 "background not shown"
expect_rgb "$WORK/line1.png" 60 140 250 250 250 "character not at x 40"
expect_rgb "$WORK/line1.png" 45 130 200 160 80 "character's magenta not transparent"
expect_rgb "$WORK/line1.png" 12 165 0 128 0 "name box not shown"
expect_rgb "$WORK/line1.png" 15 236 0 0 128 "message window not shown"
expect_rgb "$WORK/line1.png" 26 197 255 255 255 "first character not white"
expect_rgb "$WORK/line1.png" 82 197 128 255 128 "coloured character not light green"

press z          # narrator line
sleep 1
shot "$win" "$WORK/line2.png"
expect_rgb "$WORK/line2.png" 12 165 200 160 80 "name box still shown for the narrator"
press z          # to the choice
sleep 0.5
shot "$win" "$WORK/choice.png"
expect_rgb "$WORK/choice.png" 60 108 128 128 128 "choice rows not at y 108"
expect_rgb "$WORK/choice.png" 5 5 200 160 80 "choice backdrop not the background"
press s z        # second row
sleep 1
shot "$win" "$WORK/branch.png"

press e          # system menu
sleep 0.5
press z          # save
sleep 0.5
shot "$win" "$WORK/saveslots.png"
expect_rgb "$WORK/saveslots.png" 5 5 0 96 0 "save screen background"
press z          # slot 1 (0.qmd)
sleep 0.5
[ -f qms/save/0.qmd ] || fail "no save file"
press e s s z    # system menu, exit game
sleep 0.8
shot "$win" "$WORK/title2.png"
expect_rgb "$WORK/title2.png" 5 5 120 0 0 "not back at the title"
press s z        # load
sleep 0.5
press z          # slot 1
sleep 1.2
shot "$win" "$WORK/loaded.png"
diff=$(compare -metric AE "$WORK/branch.png" "$WORK/loaded.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "the loaded line differs from the saved one by $diff pixels"

press Escape
wait_exit $PID
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc (stderr: $(cat "$WORK/stderr"))"
echo "x11_play: 1 passed, 0 failed"
