# No display to reach: the program ends at once with a fatal report instead of running
# on SDL's offscreen driver with no window. A driver named in SDL_VIDEODRIVER is used.
source "$(dirname "$0")/lib/common.bash"
unset SDL_VIDEODRIVER
cat > "$WORK/main.qms" <<'QMS'
!
QMS
make_debug_game "$WORK/game" "$WORK/main.qms"
cd "$WORK/game"

run() {  # runs the game in the current environment; sets STATUS, ERR and SPENT (ms)
  local start=$(date +%s%N)
  set +e
  ERR=$(timeout 20 "$QM_BIN" 2>&1 >/dev/null </dev/null)
  STATUS=$?
  set -e
  SPENT=$(( ($(date +%s%N) - start) / 1000000 ))
}

expect_refused() {  # what, expected report line
  run
  [ "$STATUS" -eq 1 ] || fail "$1: exit status $STATUS, want 1 (stderr: $ERR)"
  grep -qxF "$2" <<<"$ERR" || fail "$1: stderr '$ERR', want the line '$2'"
  echo "$1: refused in $SPENT ms"
}

(unset DISPLAY; expect_refused "DISPLAY unset" "ERROR!: can not start SDL video:no display reachable (DISPLAY is not set)")
(export DISPLAY=; expect_refused "DISPLAY empty" "ERROR!: can not start SDL video:no display reachable (DISPLAY is not set)")

# A display number no server listens on.
n=400
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
(export DISPLAY=":$n"; expect_refused "dead display :$n" "ERROR!: can not start SDL video:no display reachable (DISPLAY=:$n)")

# A server that takes connections and never answers (a stopped or wedged X server):
# the program gives up after DISPLAY_ANSWER_S seconds rather than wait for a signal,
# both in SDL's start and in the ERROR! dialog of a report made before it.
n=$((n + 1))
while [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; do n=$((n + 1)); done
mkdir -p /tmp/.X11-unix
python3 -c '
import socket, sys
s = socket.socket(socket.AF_UNIX)
s.bind(sys.argv[1])
s.listen(16)
print("listening", flush=True)
held = []
while True:
    held.append(s.accept()[0])
' "/tmp/.X11-unix/X$n" >"$WORK/mute.out" &
MUTE_PID=$!
trap 'rm -f "/tmp/.X11-unix/X'$n'"; cleanup' EXIT  # cleanup ends the server, a job
for _ in $(seq 50); do grep -q listening "$WORK/mute.out" && break; sleep 0.1; done
grep -q listening "$WORK/mute.out" || fail "the mute server did not start"
(export DISPLAY=":$n"; expect_refused "mute display :$n" \
   "ERROR!: can not start SDL video:no display reachable (DISPLAY=:$n, no answer in 5 s)"
 [ "$SPENT" -lt 15000 ] || fail "mute display: gave up after $SPENT ms")
mv qms/config.qms "$WORK/config.qms"
(export DISPLAY=":$n"; expect_refused "mute display, report before the window" \
   "ERROR!: can not open script:qms/config.qms"
 [ "$(wc -l <<<"$ERR")" -eq 1 ] || fail "mute display, report before the window: stderr '$ERR'")
mv "$WORK/config.qms" qms/config.qms
kill $MUTE_PID
wait $MUTE_PID 2>/dev/null || true
rm -f "/tmp/.X11-unix/X$n"

# Asked for by name, the headless drivers serve: the game starts and ends at its first
# fatal report after the window, the missing font.
rm qms/hzk12.hzk
for driver in dummy offscreen; do
  (unset DISPLAY; export SDL_VIDEODRIVER=$driver; run
   [ "$STATUS" -eq 1 ] && grep -qxF "ERROR!: can not open font:qms/hzk12.hzk" <<<"$ERR" ||
     fail "SDL_VIDEODRIVER=$driver: status $STATUS, stderr '$ERR'")
done
echo "no_display: 7 passed, 0 failed"
