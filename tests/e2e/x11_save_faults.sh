# Saves against a hostile save folder, in a real window: a save into a slot that a
# folder blocks shows the system's reason and the game goes on (saved into the next
# slot instead); after the author edits the script, that save is refused on the load
# screen, which stays open with the slot's caption saying it belongs to another version
# of the game, the file untouched; a FIFO in a slot is an empty slot and blocks nothing.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"
start_xvfb
cat > "$WORK/main.qms" <<'QMS'
n 小雪
第一行。
第二行。
!
QMS
make_debug_game "$WORK/game" "$WORK/main.qms"
cd "$WORK/game"
mkdir qms/save/0.qmd       # a folder where slot 1's file would go
mkfifo qms/save/2.qmd      # slot 3: no file to read, nor one to wait on
"$QM_BIN" 2>"$WORK/stderr" &
PID=$!
win=$(wait_window "Quillmere \[debug\]") || fail "no game window"
xdotool windowfocus --sync "$win"

wait_colour "$win" 5 5 "120,0,0" 5 "title picture"
press z
wait_colour "$win" 15 236 "0,0,128" 5 "message window"
wait_still "$win"

# The save fails: a white-framed notice over the save screen, the title and three lines
# of "can not save to qms/save/0.qmd:Is a directory".
press e
wait_colour "$win" 60 76 "128,128,128" 5 "system menu"
press z
wait_colour "$win" 5 5 "0,96,0" 5 "save screen"
press z
wait_colour "$win" 12 82 "255,255,255" 5 "the notice's frame"
shot "$win" "$WORK/notice.png"
expect_colour "$WORK/notice.png" 13 83 "0,0,0" "inside the notice"
expect_colour "$WORK/notice.png" 5 5 "0,96,0" "the save screen around it"
for line in 0 1 2 3; do
  expect_colour "$WORK/notice.png" 19 $((88 + 16 * line)) "255,255,255" "notice line $line"
done
expect_colour "$WORK/notice.png" 19 $((88 + 16 * 4)) "0,0,0" "no fifth line"
kill -0 $PID 2>/dev/null || fail "the game ended on a failed save"
press z            # the notice goes, the save screen stays
wait_colour "$win" 12 82 "0,96,0" 5 "the notice closed"
press s z          # slot 2 saves
wait_colour "$win" 15 236 "0,0,128" 5 "back at the line after saving"
[ -f qms/save/1.qmd ] || fail "no save in slot 2"
[ -d qms/save/0.qmd ] || fail "the folder in slot 1 was touched"

press e
wait_colour "$win" 60 76 "128,128,128" 5 "system menu"
press s s z        # exit to the title
wait_colour "$win" 5 5 "120,0,0" 5 "back at the title"

# The author adds a line in front: the save now points into the middle of a line.
printf '\xb5\xda\xc1\xe3\xd0\xd0\xa1\xa3\n' | cat - qms/media/main.qms > "$WORK/edited" && mv "$WORK/edited" qms/media/main.qms
before=$(md5sum < qms/save/1.qmd)
press s z          # load
wait_colour "$win" 5 5 "0,0,96" 5 "load screen"
wait_colour "$win" 90 88 "128,128,128" 5 "slot 2's caption before the load"
press s z
# 【002】其他版本的存档 is wider than 【002】已存档: it reaches x 90.
wait_colour "$win" 90 88 "255,255,255" 5 "slot 2's caption says another version"
shot "$win" "$WORK/refused.png"
expect_colour "$WORK/refused.png" 5 5 "0,0,96" "still the load screen"
[ "$(md5sum < qms/save/1.qmd)" = "$before" ] || fail "the refused save file changed"
press s z          # the FIFO's slot: empty, OK refused, the screen answers
press x
wait_colour "$win" 5 5 "120,0,0" 5 "back at the title from the load screen"

press Escape
wait_exit $PID
[ "$STATUS" -eq 0 ] || fail "exit status $STATUS after Esc (stderr: $(cat "$WORK/stderr"))"
! grep -q "ERROR!" "$WORK/stderr" || fail "an error report: $(cat "$WORK/stderr")"
echo "x11_save_faults: 1 passed, 0 failed"
