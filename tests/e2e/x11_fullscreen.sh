# Fullscreen under a window manager (openbox): F11 makes the window cover the 800x600
# screen with the picture centred at the largest whole factor, 2 (640x480 from (80,60)),
# its pixels square and sharp; a click there is read on the picture; Alt+Enter gives the
# window back where it was, and so does F11 after F11.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"
command -v openbox >/dev/null || fail "openbox is not installed (scripts/install-deps.sh)"
start_xvfb
openbox >/dev/null 2>&1 &
for _ in $(seq 100); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done
printf '[第一行。]\n!\n' > "$WORK/main.qms"
make_debug_game "$WORK/game" "$WORK/main.qms"
cd "$WORK/game"
"$QM_BIN" 2>"$WORK/stderr" &
PID=$!
win=$(wait_window "Quillmere \[debug\]") || fail "no game window"
xdotool windowfocus --sync "$win"
wait_colour "$win" 10 10 "120,0,0" 5 "title picture"

geometry() { xwininfo -id "$win" | awk '/Absolute upper-left X:/{x=$4} /Absolute upper-left Y:/{y=$4} /Width:/{w=$2} /Height:/{h=$2} END{print x, y, w, h}'; }
# Waits until the window's geometry is "x y w h"; fails after 5 s.
wait_geometry() {
  local want=$1 what=$2 got
  for _ in $(seq 50); do
    got=$(geometry)
    [ "$got" = "$want" ] && return 0
    sleep 0.1
  done
  fail "$what: the window is at $got, want $want"
}
# Keys go to the game's window, which the window manager may not have focused again
# after a change; held long enough for a poll to see them.
game_key() {
  xdotool windowfocus --sync "$win" 2>/dev/null || true
  xdotool keydown "$@"; sleep 0.15
  local k; for k in $(printf '%s\n' "$@" | tac); do xdotool keyup "$k"; done
  sleep 0.15
}
windowed=$(geometry)
read -r _ _ w h <<<"$windowed"
[ "$w $h" = "320 240" ] || fail "the window is $w x $h"

# The title item under the cursor is drawn white over the red picture; its first white
# column in the window, and in fullscreen at (80 + 2 x, 60 + 2 y).
shot "$win" "$WORK/window.png"
ink=
for x in $(seq 220 240); do
  same_colour "$(pixel "$WORK/window.png" "$x" 141)" "255,255,255" && { ink=$x; break; }
done
[ -n "$ink" ] || fail "no white title text found in row 141"

game_key F11
wait_geometry "0 0 800 600" "after F11"
sleep 0.5
shot root "$WORK/full.png"
expect_colour "$WORK/full.png" 79 300 "0,0,0" "left border black"
expect_colour "$WORK/full.png" 80 300 "120,0,0" "the picture from x 80"
expect_colour "$WORK/full.png" 719 300 "120,0,0" "the picture to x 719"
expect_colour "$WORK/full.png" 720 300 "0,0,0" "right border black"
expect_colour "$WORK/full.png" 400 59 "0,0,0" "top border black"
expect_colour "$WORK/full.png" 400 60 "120,0,0" "the picture from y 60"
expect_colour "$WORK/full.png" 400 539 "120,0,0" "the picture to y 539"
expect_colour "$WORK/full.png" 400 540 "0,0,0" "bottom border black"
# Each picture pixel is 2 x 2 screen pixels, none blended: the text's first column.
fx=$((80 + 2 * ink))
expect_colour "$WORK/full.png" $((fx - 1)) 342 "120,0,0" "red just left of the text"
expect_colour "$WORK/full.png" "$fx" 342 "255,255,255" "the text's first column, first screen pixel"
expect_colour "$WORK/full.png" $((fx + 1)) 342 "255,255,255" "the text's first column, second screen pixel"

game_key alt Return
wait_geometry "$windowed" "after Alt+Enter"
game_key F11
wait_geometry "0 0 800 600" "after F11 again"
# A click on the first item, at its place in fullscreen: a new game.
xdotool mousemove $((80 + 2 * 250)) $((60 + 2 * 141)) mousedown 1
sleep 0.15
xdotool mouseup 1
wait_colour root 110 532 "0,0,128" 5 "message window after clicking the item in fullscreen"
game_key F11
wait_geometry "$windowed" "after F11 twice"
wait_colour "$win" 15 236 "0,0,128" 5 "the line in the window again"

press Escape
wait_exit "$PID"
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS"
[ ! -s "$WORK/stderr" ] || fail "stderr: $(cat "$WORK/stderr")"
echo "ok"
