# A fatal report that comes from a script command names its place on a second line,
# "at main.qms:12:5", on stderr and in the ERROR! dialog; the first line is as before,
# and a report from outside a command (the title's picture) has no such line.
source "$(dirname "$0")/lib/common.bash"
start_xvfb

# Runs the game in $1 as a player would: the title's first item, then Z on each of
# $3 lines once it is shown whole, until the ERROR! dialog; answers it and checks
# stderr and the exit status. Sets HEIGHT to the dialog's height.
play_to_error() {
  local game=$1 want=$2 lines=$3 pid dialog height i
  (cd "$game" && exec "$QM_BIN" 2>"$WORK/stderr") &
  pid=$!
  wait_window "Quillmere \[debug\]" >/dev/null || fail "$game: no game window"
  sleep 0.3
  if [ "$lines" -ge 0 ]; then press z; fi
  for ((i = 0; i < lines; i++)); do sleep 1; press z; done
  dialog=$(wait_window "ERROR!") || fail "$game: no ERROR! dialog (stderr: $(cat "$WORK/stderr"))"
  height=$(xdotool getwindowgeometry "$dialog" | sed -n 's/.*Geometry: [0-9]*x\([0-9]*\).*/\1/p')
  xdotool windowfocus --sync "$dialog"
  xdotool key Return
  wait_exit $pid
  [ "$STATUS" -eq 1 ] || fail "$game: exit status $STATUS, want 1"
  [ "$(cat "$WORK/stderr")" = "$want" ] || fail "$game: stderr
$(cat "$WORK/stderr")
want
$want"
  HEIGHT=$height
}

case_game() {  # name, UTF-8 script
  printf '%b' "$2" >"$WORK/$1.utf8"
  make_debug_game "$WORK/$1" "$WORK/$1.utf8"
}

case_game command 'n ~\n你好。\n  music x.ogg\n'
case_game picture 'n ~\n你好。\n\tcr 0 nobody.bmp\n你好。\n'
case_game label '# 开头\n\n[第一行\n 第二行]\n  go 不存在的标签\n'
case_game switch 'n ~\n你好。\nswitch chapter9.qms\n'
case_game title 'n ~\n你好。\n'
rm "$WORK/title/qms/media/title.jpg"

play_to_error "$WORK/command" "ERROR!: unknow command:music
at main.qms:3:3" 1
h_command=$HEIGHT
play_to_error "$WORK/picture" "ERROR!: can not open image:(path):qms/media/nobody.bmp
at main.qms:3:2" 1
h_picture=$HEIGHT
# Columns count characters: the label stands after a two-line bracketed line.
play_to_error "$WORK/label" "ERROR!: undefined label:不存在的标签
at main.qms:5:3" 1
h_label=$HEIGHT
# A missing script in debug mode: the switch's place is still the second line, the path
# it was looked for at comes under it.
play_to_error "$WORK/switch" "ERROR!: can not open text file:chapter9.qms
at main.qms:3:1
looked for qms/media/chapter9.qms" 1
# Not from a script command: one line, as ever.
play_to_error "$WORK/title" "ERROR!: can not open image:(path):qms/media/title.jpg" -1
h_title=$HEIGHT

# The dialog holds the second line too: it is taller than the one-line report's.
for h in "$h_command" "$h_picture" "$h_label"; do
  [ -n "$h" ] && [ -n "$h_title" ] && [ "$h" -gt "$h_title" ] || fail "dialog heights: $h vs one line $h_title"
done
echo "location_line: 5 passed, 0 failed"
