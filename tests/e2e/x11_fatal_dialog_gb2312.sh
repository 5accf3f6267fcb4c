# The ERROR! dialog shows the Chinese of a report in the game's own 12x12 font, the same
# in every locale: the pixels of the dialog hold the font's bitmaps of the six characters
# of "undefined label:不存在的标签", one after the other 13 pixels apart, exactly.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"
FONT=$QM_BUILD/demo/qms/hzk12.hzk  # Debian's WenQuanYi 12-pixel song, as HZK12
[ -f "$FONT" ] || fail "the demo's font is not built ($FONT missing)"
start_xvfb
printf 'go 不存在的标签\n!\n' > "$WORK/main.qms"
make_debug_game "$WORK/game" "$WORK/main.qms"
cp "$FONT" "$WORK/game/qms/hzk12.hzk"
LABEL_GB=$(printf '不存在的标签' | iconv -f UTF-8 -t GB2312 | od -An -tu1 | tr -s ' \n' ' ')

# The expected picture as a plain PBM (1 is ink): each cell's 12 rows of 2 bytes, bit 7
# leftmost, then one blank column.
expected_pbm() {
  local -a gb=($LABEL_GB) bits
  local n=$((${#gb[@]} / 2)) row i col byte
  echo "P1 $((13 * n - 1)) 12"
  for ((row = 0; row < 12; row++)); do
    for ((i = 0; i < n; i++)); do
      bits=($(od -An -tu1 -j $(( ((gb[2 * i] - 0xA1) * 94 + gb[2 * i + 1] - 0xA1) * 24 + 2 * row )) -N 2 "$FONT"))
      for ((col = 0; col < 12; col++)); do
        byte=${bits[col / 8]}
        printf '%d ' $(( (byte >> (7 - col % 8)) & 1 ))
      done
      ((i < n - 1)) && printf '0 '
    done
    echo
  done
}
expected_pbm > "$WORK/expected.pbm"
[ "$(tr -cd 1 < "$WORK/expected.pbm" | wc -c)" -gt 100 ] || fail "the font's cells for the label are blank"

PASSED=0
cd "$WORK/game"
for locale in C C.UTF-8 zh_CN.GB2312; do
  LC_ALL=$locale LANG=$locale "$QM_BIN" 2>"$WORK/stderr" &
  PID=$!
  win=$(wait_window "Quillmere \[debug\]") || fail "$locale: no game window"
  xdotool windowfocus --sync "$win"
  wait_colour "$win" 5 5 "120,0,0" 5 "title picture"
  press z
  dialog=$(wait_window "ERROR!") || fail "$locale: no ERROR! dialog"
  sleep 0.3  # drawn on its first expose
  shot "$dialog" "$WORK/dialog-$locale.png"
  import -window root "$WORK/screen-$locale.png"
  # The text band only, as black and white (PBM: 1 is black ink).
  convert "$WORK/dialog-$locale.png" -crop 600x40+0+0 +repage -colorspace Gray -threshold 50% \
    "$WORK/band.pbm"
  found=$(compare -metric AE -subimage-search "$WORK/band.pbm" "$WORK/expected.pbm" null: 2>&1 || true)
  [ "${found%% *}" = "0" ] || fail "$locale: the label's glyphs are not in the dialog (best: $found)"
  grep -qx "ERROR!: undefined label:不存在的标签" "$WORK/stderr" || fail "$locale: stderr: $(cat "$WORK/stderr")"
  xdotool windowfocus --sync "$dialog"
  xdotool key Return
  wait_exit $PID
  [ "$STATUS" -eq 1 ] || fail "$locale: exit status $STATUS, want 1"
  echo "$locale: glyphs found at ${found#*@ }"
  PASSED=$((PASSED + 1))
done
echo "x11_fatal_dialog_gb2312: $PASSED passed, 0 failed"
