# Fatal reports of the whole program without a display: one stderr line, exit status 1.
source "$(dirname "$0")/lib/common.bash"
unset DISPLAY
export SDL_VIDEODRIVER=dummy

expect_fatal() {  # folder, expected stderr line
  local dir=$1 want=$2 err status
  set +e
  err=$(cd "$dir" && timeout 20 "$QM_BIN" 2>&1 >/dev/null </dev/null)
  status=$?
  set -e
  [ "$status" -eq 1 ] || fail "$dir: exit status $status, want 1 (stderr: $err)"
  [ "$err" = "$want" ] || fail "$dir: stderr '$err', want '$want'"
}

mkdir -p "$WORK/none"
expect_fatal "$WORK/none" "ERROR!: can not open script:qms/config.qms"

mkdir -p "$WORK/nopkg/qms" && echo "fps 30" > "$WORK/nopkg/qms/config.qms"
expect_fatal "$WORK/nopkg" "ERROR!: can not open package:qms/game.qmp"

mkdir -p "$WORK/debug/qms/media" && echo "debug" > "$WORK/debug/qms/config.qms"
expect_fatal "$WORK/debug" "ERROR!: can not open text file:config.qms
looked for qms/media/config.qms"

mkdir -p "$WORK/nofont/qms/media" && echo "debug" > "$WORK/nofont/qms/config.qms" && echo "!" > "$WORK/nofont/qms/media/config.qms"
expect_fatal "$WORK/nofont" "ERROR!: can not open font:qms/hzk12.hzk"

echo "fatal_report: 4 passed, 0 failed"
