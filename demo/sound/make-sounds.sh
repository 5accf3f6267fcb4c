#!/usr/bin/env bash
# Makes the demo's music and sound effects with sox: every sound is synthesised here at
# build time, so the repository holds no audio files.
#
#   make-sounds.sh OUT_DIR
#
# Music is Ogg Vorbis, in loops of a whole number of bars (the engine loops it); the
# effects are WAV. A note is NAME:BEATS, as sox spells note names (A4 is 440 Hz).
set -euo pipefail

out=$1
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rate=44100

# synth arguments for a sequence of notes: melody WAVE BEAT_SECONDS NOTE:BEATS...
# "R" is a rest. Each note fades out over its length, as a plucked string does.
melody() {
  local wave=$1 beat=$2 file=$3
  shift 3
  local args=() first=1
  for n in "$@"; do
    local name=${n%%:*} beats=${n##*:}
    local len
    len=$(awk "BEGIN { print $beats * $beat }")
    [ $first -eq 1 ] || args+=(:)
    first=0
    if [ "$name" = R ]; then
      args+=(synth "$len" sine 0 vol 0)
    else
      args+=(synth "$len" "$wave" "$name" fade 0.01 "$len" "$(awk "BEGIN { print $len * 0.9 }")")
    fi
  done
  sox -n -r $rate -c 1 "$work/$file" "${args[@]}"
}

# A held chord under the melody: pad FILE SECONDS NOTE...
pad() {
  local file=$1 len=$2
  shift 2
  local i=0 files=()
  for n in "$@"; do
    sox -n -r $rate -c 1 "$work/pad_$i.wav" synth "$len" triangle "$n" fade 0.4 "$len" 0.6 vol 0.5
    files+=("$work/pad_$i.wav")
    i=$((i + 1))
  done
  if [ ${#files[@]} -gt 1 ]; then sox -m "${files[@]}" "$work/$file"; else cp "${files[0]}" "$work/$file"; fi
}

# chords FILE SECONDS_EACH "N N N" "N N N" ...: pads one after another
chords() {
  local file=$1 len=$2
  shift 2
  local parts=() k=0
  for chord in "$@"; do
    # shellcheck disable=SC2086
    pad "chord_$k.wav" "$len" $chord
    parts+=("$work/chord_$k.wav")
    k=$((k + 1))
  done
  sox "${parts[@]}" "$work/$file"
}

# track NAME.ogg: melody and chords mixed, a little room, normalised, Vorbis.
track() {
  local name=$1
  sox -m -v 0.9 "$work/melody.wav" -v 0.6 "$work/chords.wav" -r $rate -c 2 "$work/mix.wav" \
    gain -6 reverb 40 50 60 gain -n -4
  sox "$work/mix.wav" -C 3 "$out/$name"
}

# The title: a slow A minor, four bars of four beats, 0.5 s a beat.
melody pluck 0.5 melody.wav \
  E4:1 A4:1 C5:1 B4:1  A4:2 E4:2  F4:1 A4:1 C5:1 E5:1  D5:3 R:1 \
  C5:1 E5:1 G4:1 C5:1  B4:2 G4:2  G4:1 B4:1 D5:1 B4:1  A4:3 R:1
chords chords.wav 4 "A2 E3 A3" "F2 C3 A3" "C3 G3 E4" "G2 D3 B3"
track title.ogg

# Act one, the ferry at dusk: brighter, D major, a little quicker.
melody pluck 0.4 melody.wav \
  D4:1 F#4:1 A4:1 D5:1  C#5:1 A4:1 E4:2  B3:1 D4:1 G4:1 B4:1  A4:2 F#4:2 \
  G4:1 B4:1 D5:1 B4:1  A4:1 F#4:1 D4:2  E4:1 G4:1 C#5:1 E5:1  D5:3 R:1
chords chords.wav 3.2 "D3 A3 F#4" "B2 F#3 D4" "G2 D3 B3" "A2 E3 C#4"
track dusk.ogg

# Act two, the night crossing: sine bells over a low E minor drone.
melody sine 0.6 melody.wav \
  B4:2 G4:1 E4:1  F#4:2 D4:2  E4:1 G4:1 B4:1 D5:1  C5:4 \
  A4:2 C5:1 E5:1  D5:2 B4:2  G4:1 F#4:1 E4:2  E4:3 R:1
chords chords.wav 4.8 "E2 B2 G3" "C3 G3 E4" "A2 E3 C4" "B2 F#3 D#4"
track night.ogg

# Effects, 16-bit WAV (the WAV reader takes 8 or 16 bits). Water lapping at the boat: brown noise, muffled, swelling twice.
sox -n -r 22050 -c 1 -b 16 "$out/se_water.wav" synth 2.0 brownnoise lowpass 600 \
  tremolo 1 80 fade q 0.3 2.0 0.6 gain -n -6
# The lantern arriving: two bell tones ringing away.
sox -n -r 22050 -c 1 "$work/bell1.wav" synth 1.6 sine 1318.5 fade p 0 1.6 1.5
sox -n -r 22050 -c 1 "$work/bell2.wav" synth 1.6 sine 1975.5 fade p 0 1.6 1.5 vol 0.5
sox -m "$work/bell1.wav" "$work/bell2.wav" -b 16 "$out/se_chime.wav" gain -n -6
# A knock on the hut's door: two low thuds.
sox -n -r 22050 -c 1 -b 16 "$out/se_knock.wav" synth 0.08 sine 110 fade 0 0.08 0.07 : \
  synth 0.17 sine 0 vol 0 : synth 0.08 sine 110 fade 0 0.08 0.07 : synth 0.2 sine 0 vol 0 \
  lowpass 400 gain -n -3
# An oar through the water: a band of pink noise that swells and fades.
sox -n -r 22050 -c 1 -b 16 "$out/se_oar.wav" synth 0.9 pinknoise bandpass 900 400 fade q 0.25 0.9 0.5 gain -n -8
