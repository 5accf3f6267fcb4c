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

# Asked for by name, the headless drivers serve: the game starts and ends at its first
# fatal report after the window, the missing font.
rm qms/hzk12.hzk
for driver in dummy offscreen; do
  (unset DISPLAY; export SDL_VIDEODRIVER=$driver; run
   [ "$STATUS" -eq 1 ] && grep -qxF "ERROR!: can not open font:qms/hzk12.hzk" <<<"$ERR" ||
     fail "SDL_VIDEODRIVER=$driver: status $STATUS, stderr '$ERR'")
done
echo "no_display: 5 passed, 0 failed"
