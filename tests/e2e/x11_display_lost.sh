# The X server goes away under a running game: the program ends with status 1 and a
# one-line report instead of hanging in its exit handler.
source "$(dirname "$0")/lib/common.bash"
start_xvfb
cat > "$WORK/main.qms" <<'QMS'
!
QMS
make_debug_game "$WORK/game" "$WORK/main.qms"
cd "$WORK/game"
"$QM_BIN" 2>"$WORK/stderr" &
PID=$!
wait_window "Quillmere \[debug\]" >/dev/null || fail "no game window"
sleep 0.3
kill "$XVFB_PID"; wait "$XVFB_PID" 2>/dev/null || true; XVFB_PID=
wait_exit $PID
[ "$STATUS" -eq 1 ] || fail "exit status $STATUS, want 1"
grep -qx "ERROR!: lost the connection to the X display" "$WORK/stderr" || fail "stderr: $(cat "$WORK/stderr")"
echo "x11_display_lost: 1 passed, 0 failed"
