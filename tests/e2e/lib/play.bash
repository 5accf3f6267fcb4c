# Helpers for playing a built game in a window as a player would: held keys, polling the
# window until a picture appears, and comparing the screen with the game's own pictures.
# Source after common.bash (which provides press, shot, pixel, fail).

# Colours on screen differ from the picture files by the 16-bit display and by JPEG
# decoding; this much difference per channel still counts as the same colour.
PLAY_TOLERANCE=${PLAY_TOLERANCE:-16}

# Holds a key down until `release`; the engine sees a held button on every frame.
hold() { xdotool keydown "$1"; }
release() { xdotool keyup "$1"; sleep 0.1; }

# Succeeds when two "r,g,b" colours are within PLAY_TOLERANCE on every channel.
same_colour() {
  local a=$1 b=$2 ar ag ab br bg bb d
  IFS=, read -r ar ag ab <<<"$a"
  IFS=, read -r br bg bb <<<"$b"
  for d in $((ar - br)) $((ag - bg)) $((ab - bb)); do
    [ "${d#-}" -le "$PLAY_TOLERANCE" ] || return 1
  done
}

# Prints "w h" of a picture file.
picture_size() { identify -format '%w %h\n' "$1"; }

# Prints the colour of a picture file at (x, y) and fails if it is the transparent
# magenta: a check placed on a see-through pixel would prove nothing.
picture_colour() {
  local c
  c=$(pixel "$1" "$2" "$3")
  same_colour "$c" "255,0,255" && fail "$1 ($2,$3) is transparent magenta: pick another point"
  echo "$c"
}

# Polls the window until pixel (x, y) has the colour "r,g,b"; fails after `secs`.
# Leaves the last screenshot in $WORK/poll.png.
wait_colour() {
  local win=$1 x=$2 y=$3 want=$4 secs=$5 what=$6 got="" end
  end=$((SECONDS + secs))
  while [ $SECONDS -le $end ]; do
    shot "$win" "$WORK/poll.png" 2>/dev/null || { sleep 0.05; continue; }
    got=$(pixel "$WORK/poll.png" "$x" "$y")
    same_colour "$got" "$want" && return 0
    sleep 0.03
  done
  fail "$what: pixel ($x,$y) is ($got) after ${secs}s, want ($want)"
}

# Fails unless pixel (x, y) of a screenshot has the colour "r,g,b".
expect_colour() {
  local png=$1 x=$2 y=$3 want=$4 what=$5 got
  got=$(pixel "$png" "$x" "$y")
  same_colour "$got" "$want" || fail "$what: pixel ($x,$y) is ($got), want ($want)"
}

# Fails if pixel (x, y) of a screenshot has the colour "r,g,b".
expect_not_colour() {
  local png=$1 x=$2 y=$3 want=$4 what=$5 got
  got=$(pixel "$png" "$x" "$y")
  same_colour "$got" "$want" && fail "$what: pixel ($x,$y) is ($got), which it should not be"
  return 0
}

# Prints how many pixels of a w x h box at (x, y) of a screenshot are nearly white:
# text drawn in white shows up here, black text does not.
white_pixels() {
  convert "$1" -crop "$4x$5+$2+$3" +repage -fuzz 6% -fill black +opaque white -fill white -opaque white \
    -format '%[fx:round(mean*w*h)]' info:
}

# Holds the skip button (X) until pixel (x, y) has the colour "r,g,b", then lets go.
skip_until() {
  local win=$1 x=$2 y=$3 want=$4 secs=$5 what=$6
  hold x
  wait_colour "$win" "$x" "$y" "$want" "$secs" "$what" || { release x; return 1; }
  release x
}

# Waits until the window shows the same picture twice, 0.2 s apart: the line on screen
# has finished revealing and the game is waiting for the player (the wait loop only
# reacts to buttons pressed while it runs).
wait_still() {
  local win=$1 secs=${2:-8} end d
  end=$((SECONDS + secs))
  while [ $SECONDS -le $end ]; do
    shot "$win" "$WORK/still1.png"
    sleep 0.2
    shot "$win" "$WORK/still2.png"
    d=$(compare -metric AE "$WORK/still1.png" "$WORK/still2.png" null: 2>&1 || true)
    [ "$d" = "0" ] && return 0
  done
  fail "the window kept changing for ${secs}s"
}
