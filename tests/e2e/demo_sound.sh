# The demo's sound, heard as a player would hear it through SDL's disk audio driver: the
# title's music, the first scene's music and effect, silence under the cover picture and
# the music again after it. Where in the audio file each moment lies is read from the
# file's length when it happens, since the device writes it in real time.
source "$(dirname "$0")/lib/common.bash"
source "$(dirname "$0")/lib/play.bash"

DEMO=$QM_BUILD/demo
[ -f "$DEMO/qms/game.qmp" ] || fail "the demo is not built ($DEMO/qms/game.qmp missing)"
BYTES_PER_SECOND=$((44100 * 2 * 2))  # 16-bit stereo at the engine's mixing rate

mkdir -p "$WORK/game"
cp -r "$DEMO/qms" "$WORK/game/"
cd "$WORK/game"
AUDIO=$WORK/audio.raw
export SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=$AUDIO SDL_DISKAUDIODELAY=46

start_xvfb
"$QM_BIN" 2>"$WORK/stderr" &
PID=$!
win=$(wait_window "Quillmere \[release\]") || fail "no game window"
xdotool windowfocus --sync "$win"
TITLE_PANEL=$(picture_colour "$DEMO/src/media/title.jpg" 290 173)  # the source folder quillmere-build read
wait_colour "$win" 290 173 "$TITLE_PANEL" 10 "title"

now() { echo $(($(stat -c %s "$AUDIO") / 4)); }  # sample frames written so far
sleep 2; title_end=$(now)
press z
sleep 2.5; scene_end=$(now)
press Tab
ESCAPE=$(picture_colour "$DEMO/qms/escape.jpg" 176 106)
wait_colour "$win" 176 106 "$ESCAPE" 3 "escape screen"
cover_start=$(now); sleep 2; cover_end=$(now)
press z
sleep 2; after_end=$(now)
xdotool key Escape
wait_exit "$PID"
[ "$STATUS" -eq 0 ] || fail "the game ended with status $STATUS"
grep -q "no audio device" "$WORK/stderr" && fail "the disk device did not open: $(cat "$WORK/stderr")"

# RMS amplitude (0 to 1) of the frames from $1 to $2, a quarter of a second inside each end
# so that the device's buffering does not blur them.
rms() {
  local from=$(($1 + 11025)) to=$(($2 - 11025))
  [ "$to" -gt "$from" ] || fail "too short a stretch of audio ($1 to $2)"
  sox -t raw -r 44100 -e signed-integer -b 16 -c 2 -L "$AUDIO" -n trim "${from}s" "$((to - from))s" stat 2>&1 |
    awk '/^RMS +amplitude/ { print $3 }'
}
loud() { awk -v v="$1" 'BEGIN { exit !(v > 0.01) }'; }
title=$(rms 0 "$title_end")
scene=$(rms "$title_end" "$scene_end")
cover=$(rms "$cover_start" "$cover_end")
after=$(rms "$cover_end" "$after_end")
echo "RMS: title $title, first scene $scene, cover $cover, after the cover $after"
loud "$title" || fail "the title is silent ($title)"
loud "$scene" || fail "the first scene is silent ($scene)"
awk -v v="$cover" 'BEGIN { exit !(v < 0.0005) }' || fail "sound under the cover picture ($cover)"
loud "$after" || fail "no music after the cover picture ($after)"
