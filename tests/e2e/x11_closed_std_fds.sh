# Started with descriptors 0 to 2 closed (as some launchers and daemons do), the program
# must not let its X connection or a file take those numbers: a fatal report would be
# written into the X stream and the program would hang after its dialog.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"
start_xvfb
PASSED=0

# A fatal report: the dialog shows, Return answers it, and the program ends with status 1.
mkdir -p "$WORK/nopkg/qms" && : > "$WORK/nopkg/qms/config.qms"
cd "$WORK/nopkg"
for closed in "2" "0 1 2"; do
  case $closed in
    2) "$QM_BIN" 2>&- & ;;
    *) "$QM_BIN" 0<&- 1>&- 2>&- & ;;
  esac
  PID=$!
  dialog=$(wait_window "ERROR!") || fail "closed $closed: no ERROR! dialog"
  for fd in $closed; do
    [ "$(readlink "/proc/$PID/fd/$fd")" = /dev/null ] ||
      fail "closed $closed: descriptor $fd is $(readlink "/proc/$PID/fd/$fd"), want /dev/null"
  done
  xdotool windowfocus --sync "$dialog"
  xdotool key Return
  wait_exit $PID
  [ "$STATUS" -eq 1 ] || fail "closed $closed: exit status $STATUS, want 1"
  PASSED=$((PASSED + 1))
done

# A game plays as usual and Esc ends it with status 0.
printf '啊\n!\n' > "$WORK/main.qms"
make_debug_game "$WORK/game" "$WORK/main.qms"
cd "$WORK/game"
"$QM_BIN" 0<&- 1>&- 2>&- &
PID=$!
win=$(wait_window "Quillmere \[debug\]") || fail "no game window"
xdotool windowfocus --sync "$win"
wait_colour "$win" 5 5 "120,0,0" 5 "title picture"
press z
wait_colour "$win" 15 236 "0,0,128" 5 "the line"
press Escape
wait_exit $PID
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc, want 0"
PASSED=$((PASSED + 1))
echo "x11_closed_std_fds: $PASSED passed, 0 failed"
