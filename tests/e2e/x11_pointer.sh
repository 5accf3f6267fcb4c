# The mouse and the extra keys in a real window scaled twice by sdl12-compat: clicks are
# read on the 320x240 picture. A click off every title item does nothing, a click on the
# first starts the game, a click goes on a line, Enter and Space are OK, a click chooses
# the choice row under it, the right button opens the system menu and leaves it, and a
# click on a slot saves there.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"
start_xvfb
cat > "$WORK/main.qms" <<'QMS'
bg bg1.bmp
n 小雪
[第一行。]
n ~
旁白的一行。
si 左边
si 右边
sl
if $0 eq 1 right
第一条路。
go end
:right
bg bg2.bmp
第二条路。
:end
最后一行。
!
QMS
make_debug_game "$WORK/game" "$WORK/main.qms"
convert -size 320x240 xc:'rgb(0,160,160)' BMP3:"$WORK/game/qms/media/bg2.bmp"
cd "$WORK/game"
SDL12COMPAT_WINDOW_SCALING=2 "$QM_BIN" 2>"$WORK/stderr" &
PID=$!
win=$(wait_window "Quillmere \[debug\]") || fail "no game window"
xdotool windowfocus --sync "$win"
read -r w h < <(xwininfo -id "$win" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w, h}')
[ "$w $h" = "640 480" ] || fail "the window is $w x $h, not twice 320 x 240"

# A click at (x, y) of the picture, which the window shows twice as large.
click() {
  xdotool mousemove --window "$win" $(($2 * 2)) $(($3 * 2))
  xdotool mousedown "$1"; sleep 0.15; xdotool mouseup "$1"; sleep 0.15
}

wait_colour "$win" 10 10 "120,0,0" 5 "title picture"
click 1 150 60           # off every item
sleep 0.5
shot "$win" "$WORK/title.png"
expect_colour "$WORK/title.png" 10 10 "120,0,0" "a click off the items leaves the title"
click 1 250 141          # the first item (225,136), 52 x 12: a new game
wait_colour "$win" 30 472 "0,0,128" 5 "message window after clicking the first item"
wait_still "$win"
click 1 300 20           # a click anywhere goes on
wait_colour "$win" 24 330 "200,160,80" 5 "the narrator's line after a click"
wait_still "$win"
press Return             # Enter is OK: the choice, rows at y 96 and 120
wait_colour "$win" 120 200 "128,128,128" 5 "choice after Enter"
click 1 150 125          # the second row's box
wait_colour "$win" 10 10 "0,160,160" 5 "the second branch, chosen by the click"
wait_still "$win"
click 3 150 125          # the right button: the system menu, four rows from y 72
wait_colour "$win" 120 152 "128,128,128" 5 "system menu after the right button"
click 3 150 125          # the right button again leaves it, as cancel does
wait_colour "$win" 30 472 "0,0,128" 5 "back at the line after the second right click"
click 3 150 125
wait_colour "$win" 120 152 "128,128,128" 5 "system menu again"
press space              # Space is OK: the first row, save
wait_colour "$win" 10 10 "0,96,0" 5 "save screen"
click 1 100 115          # the third slot's row (y 108 to 127)
wait_colour "$win" 30 472 "0,0,128" 5 "back at the line after saving"
[ -f qms/save/2.qmd ] || fail "the click did not save to the third slot: $(ls qms/save)"
[ ! -f qms/save/0.qmd ] || fail "the save went to the cursor's slot, not the clicked one"

press Escape
wait_exit "$PID"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$WORK/stderr" ] || fail "stderr: $(cat "$WORK/stderr")"
echo "ok"
