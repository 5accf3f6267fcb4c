# Every way the real program ends, in a release game (so a package is open): the title's
# exit item, Esc, the window's close request, a fatal report answered in the ERROR!
# dialog, and SIGTERM, SIGINT or SIGHUP on each screen and in the dialog. Each end is
# checked for how the process ended (an exit status, or death by the very signal, which
# is what a launcher or a shell should see), for the time it took, and for the exit
# handler's order: the package, the font, then SDL, each closed once.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"
: "${QM_TRACE:?QM_TRACE is set by ctest}"
start_xvfb
cat > "$WORK/main.qms" <<'QMS'
bg bg1.bmp
第一行。
si 左边
si 右边
sl
第二行。
go 不存在的标签
!
QMS
make_debug_game "$WORK/game" "$WORK/main.qms"
cd "$WORK/game"
"$QM_BUILD/tools/pack/quillmere-pack" qms/media qms/game.qmp >/dev/null || fail "could not pack the game"
rm -r qms/media
: > qms/config.qms  # release: everything from the package

SHUTDOWN="fclose qms/game.qmp;fclose qms/hzk12.hzk;SDL_Quit ;"
ENDS=0

begin() {
  rm -f "$WORK/trace"
  start_reaped env LD_PRELOAD="$QM_TRACE" QM_TRACE_LOG="$WORK/trace" \
    ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0" "$QM_BIN" 2>"$WORK/stderr"
  win=$(wait_window "Quillmere \[release\]") || fail "no game window"
  xdotool windowfocus --sync "$win"
  wait_colour "$win" 5 5 "120,0,0" 5 "title picture"
}

# want: "exit N" or "signal N"; what: the screen and the cause, for the messages.
finish() {
  local want=$1 what=$2 order
  wait_reaped 10
  [ "$ENDED" = "$want" ] || fail "$what: ended by '$ENDED', want '$want' (stderr: $(cat "$WORK/stderr"))"
  order=$(grep -E '^(fclose qms/(game\.qmp|hzk12\.hzk)|SDL_Quit)' "$WORK/trace" | tr '\n' ';')
  [ "$order" = "$SHUTDOWN" ] || fail "$what: shutdown '$order', want '$SHUTDOWN'"
  echo "$what: $ENDED after ${ENDED_MS} ms"
  ENDS=$((ENDS + 1))
}

to_line1() {
  press z
  wait_colour "$win" 15 236 "0,0,128" 5 "first line"
  wait_still "$win"
}
to_choice() {
  to_line1
  press z
  wait_colour "$win" 60 100 "128,128,128" 5 "choice rows"
}
to_dialog() {
  to_choice
  press z
  wait_colour "$win" 15 236 "0,0,128" 5 "second line"
  wait_still "$win"
  press z
  dialog=$(wait_window "ERROR!") || fail "no ERROR! dialog"
  grep -qx "ERROR!: undefined label:不存在的标签" "$WORK/stderr" || fail "stderr: $(cat "$WORK/stderr")"
}

begin; press s s z;                               finish "exit 0" "title, exit item"
begin; to_line1; press Escape;                    finish "exit 0" "dialogue wait, Esc"
begin; "$QM_WM_CLOSE" "$win";                     finish "exit 0" "title, window closed"
begin; to_choice; "$QM_WM_CLOSE" "$win";          finish "exit 0" "choice menu, window closed"
begin; to_dialog; xdotool windowfocus --sync "$dialog"; xdotool key Return
                                                  finish "exit 1" "ERROR! dialog, Return"

begin; kill -TERM "$PID";                         finish "signal 15" "title, SIGTERM"
begin; to_line1; kill -HUP "$PID";                finish "signal 1" "dialogue wait, SIGHUP"
begin; to_line1; press Tab
wait_colour "$win" 5 5 "40,40,40" 5 "escape screen"
kill -INT "$PID";                                 finish "signal 2" "escape screen, SIGINT"
begin; to_line1; press e
wait_colour "$win" 60 76 "128,128,128" 5 "system menu"
kill -TERM "$PID";                                finish "signal 15" "system menu, SIGTERM"
press_save() { press e; wait_colour "$win" 60 76 "128,128,128" 5 "system menu"; press z; }
begin; to_line1; press_save
wait_colour "$win" 5 5 "0,96,0" 5 "save screen"
kill -HUP "$PID";                                 finish "signal 1" "save screen, SIGHUP"
begin; to_choice; kill -INT "$PID";               finish "signal 2" "choice menu, SIGINT"
for sig in TERM INT HUP; do
  begin; to_dialog; kill -$sig "$PID"
  finish "signal $(kill -l "$sig")" "ERROR! dialog, SIG$sig"
done

# Stuck in a blocking call, the program still ends by the signal within the grace period:
# here its settings file is a FIFO, whose open for reading waits for a writer. (The exit
# handlers are not registered that early, so there is no order to check.)
mkdir -p "$WORK/stuck/qms" && mkfifo "$WORK/stuck/qms/config.qms"
cd "$WORK/stuck"
start_reaped "$QM_BIN" 2>"$WORK/stderr"
cd "$WORK/game"
sleep 0.5
kill -0 "$PID" 2>/dev/null || fail "the program did not wait on its FIFO settings file"
kill -TERM "$PID"
wait_reaped 10
[ "$ENDED" = "signal 15" ] || fail "stuck in open: ended by '$ENDED', want 'signal 15'"
echo "stuck in a blocking open, SIGTERM: $ENDED after ${ENDED_MS} ms"
ENDS=$((ENDS + 1))

# Started with SIGHUP ignored (nohup): it stays ignored, and SIGTERM still ends the game.
REAPED_IGNORE=HUP begin
kill -HUP "$PID"; sleep 0.5
kill -0 "$PID" 2>/dev/null || fail "an ignored SIGHUP ended the program"
kill -TERM "$PID";                                finish "signal 15" "title, SIGHUP ignored, then SIGTERM"

echo "x11_endings: $ENDS passed, 0 failed"
