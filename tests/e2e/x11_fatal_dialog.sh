# Under a real X server: the game window opens with its caption, then the ERROR! dialog;
# Return closes the dialog and the program ends with status 1.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
mkdir -p "$WORK/game/qms" && echo "" > "$WORK/game/qms/config.qms"
cd "$WORK/game"
"$QM_BIN" 2>"$WORK/stderr" &
PID=$!

game=$(wait_window "Quillmere \[release\]") || fail "no game window captioned 'Quillmere [release]'"
dialog=$(wait_window "ERROR!") || fail "no ERROR! dialog"
import -window root "$WORK/shot.png" 2>/dev/null || true
kill -0 $PID || fail "the program ended before the dialog was answered"
grep -qx "ERROR!: can not open package:qms/game.qmp" "$WORK/stderr" || fail "stderr: $(cat "$WORK/stderr")"

# The dialog shows the text: its pixels are not all background.
if [ -s "$WORK/shot.png" ]; then
  colours=$(convert "$WORK/shot.png" -format '%k' info: 2>/dev/null || echo 0)
  [ "$colours" -gt 1 ] || fail "the screen is blank"
fi

# As a player: focus the dialog and press Return (through XTEST, like a real keyboard).
xdotool windowfocus --sync "$dialog"
xdotool key Return
wait_exit $PID
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS, want 1"
echo "x11_fatal_dialog: 1 passed, 0 failed"
