# A player's session in a real window: title, new game, lines with names, a choice, a
# save into slot 0 through the system menu, exit to the title, load the slot, and the
# same line shown again.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"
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

# Each step waits for the picture that shows the game has got there, never a fixed time.
wait_colour "$win" 5 5 "120,0,0" 5 "title picture"
press z          # new game
wait_colour "$win" 15 236 "0,0,128" 5 "message window"
wait_still "$win"
shot "$win" "$WORK/line1.png"
expect_colour "$WORK/line1.png" 5 5 "200,160,80" "background"
expect_colour "$WORK/line1.png" 60 140 "250,250,250" "character at x 40"
expect_colour "$WORK/line1.png" 45 130 "200,160,80" "character's magenta shows the background"
expect_colour "$WORK/line1.png" 12 165 "0,128,0" "name box"
expect_colour "$WORK/line1.png" 26 197 "255,255,255" "first character in white"
expect_colour "$WORK/line1.png" 82 197 "128,255,128" "character after \\c3 in light green"

press z          # the narrator's line: no name box
wait_colour "$win" 12 165 "200,160,80" 5 "name box hidden for the narrator"
wait_still "$win"
press z          # the choice
wait_colour "$win" 60 100 "128,128,128" 5 "first choice row at y 96"
shot "$win" "$WORK/choice.png"
expect_colour "$WORK/choice.png" 5 5 "200,160,80" "choice backdrop is the background"
expect_colour "$WORK/choice.png" 15 236 "200,160,80" "message window hidden during the choice"
press s z        # the second row
wait_colour "$win" 15 236 "0,0,128" 5 "the branch's line"
wait_still "$win"
shot "$win" "$WORK/branch.png"

press e          # system menu: four rows from y 72
wait_colour "$win" 60 76 "128,128,128" 5 "system menu"
press z          # save
wait_colour "$win" 5 5 "0,96,0" 5 "save screen"
press z          # slot 1 (0.qmd)
wait_colour "$win" 15 236 "0,0,128" 5 "back at the line after saving"
[ -f qms/save/0.qmd ] || fail "no save file"
press e
wait_colour "$win" 60 76 "128,128,128" 5 "system menu"
press s s z      # exit game
wait_colour "$win" 5 5 "120,0,0" 5 "back at the title"
press s z        # load
wait_colour "$win" 5 5 "0,0,96" 5 "load screen"
press z          # slot 1
wait_colour "$win" 15 236 "0,0,128" 5 "the loaded line"
wait_still "$win"
shot "$win" "$WORK/loaded.png"
diff=$(compare -metric AE "$WORK/branch.png" "$WORK/loaded.png" null: 2>&1 || true)
[ "$diff" = "0" ] || fail "the loaded line differs from the saved one by $diff pixels"

press Escape
wait_exit $PID
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc (stderr: $(cat "$WORK/stderr"))"
echo "x11_play: 1 passed, 0 failed"
