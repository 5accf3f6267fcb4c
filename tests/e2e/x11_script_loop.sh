# A script that loops with no dialogue line in it runs on, busy, as the language says;
# Esc, the window's close request and SIGTERM still end it at once, each with the status
# it has on any other screen.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"
start_xvfb
cat > "$WORK/main.qms" <<'QMS'
第一行。
:again
bg bg1.bmp
go again
!
QMS
make_debug_game "$WORK/game" "$WORK/main.qms"
cd "$WORK/game"

cpu_ticks() { awk '{print $14 + $15}' "/proc/$PID/stat"; }

# Through the first line into the loop, and sees it spend the processor.
into_loop() {
  local before after
  start_reaped "$QM_BIN" 2>"$WORK/stderr"
  win=$(wait_window "Quillmere \[debug\]") || fail "no game window"
  xdotool windowfocus --sync "$win"
  wait_colour "$win" 5 5 "120,0,0" 5 "title picture"
  press z
  wait_colour "$win" 15 236 "0,0,128" 5 "first line"
  wait_still "$win"
  press z
  before=$(cpu_ticks)
  sleep 0.5
  after=$(cpu_ticks)
  [ $((after - before)) -ge 10 ] || fail "the loop is not running: $((after - before)) ticks in 0.5 s"
}

finish() {  # want, what
  wait_reaped 10
  [ "$ENDED" = "$1" ] || fail "$2: ended by '$ENDED', want '$1' (stderr: $(cat "$WORK/stderr"))"
  [ ! -s "$WORK/stderr" ] || fail "$2: stderr: $(cat "$WORK/stderr")"
  echo "$2: $ENDED after ${ENDED_MS} ms"
}

into_loop; xdotool key Escape;        finish "exit 0" "loop, Esc"
into_loop; "$QM_WM_CLOSE" "$win";     finish "exit 0" "loop, window closed"
into_loop; kill -TERM "$PID";         finish "signal 15" "loop, SIGTERM"
into_loop; kill -INT "$PID";          finish "signal 2" "loop, SIGINT"
echo "x11_script_loop: 4 passed, 0 failed"
