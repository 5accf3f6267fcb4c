#!/usr/bin/env bash
# Start-up, idle and memory figures of the demo game under a private Xvfb, side by side
# with the floor: a bare SDL 1.2 program that only opens a 320x240x16 window and waits in
# SDL_WaitEvent (bench/startup/floor.cpp), built and run here in the same run. Prints
# figures; asserts nothing about them.
#
#   bench/startup.sh [BUILD_DIR]     (default: build; the demo must be built there)
#
# Figures:
#   window mapped      ms from starting the program to its window being viewable
#   first title frame  ms from starting the program to the first non-black picture in it
#   idle CPU           share of one core used while the demo waits at a dialogue line
#                      (and while its title screen redraws at 15 frames per second),
#                      its music playing through SDL's audio output (SDL_AUDIODRIVER
#                      chooses it; bench/idle compares a wait with and without music)
#   peak memory        VmHWM of /proc/PID/status (peak resident set) after those
#   threads            at the title, a second after start-up
#   exit after Esc     ms from pressing Esc at the title to the program's end
# Each for the demo and for the demo without its title music ("silent": a game that
# plays no sound at start-up, so it should never open the audio device). On a computer
# without a sound card, SDL_AUDIODRIVER unset shows what a player there waits for.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-build}" && pwd)
RUNS=${RUNS:-7}
SAMPLE_S=${SAMPLE_S:-5}
engine=$build/quillmere
game=$build/demo
[ -x "$engine" ] && [ -f "$game/qms/game.qmp" ] || { echo "build the demo first (make build)" >&2; exit 1; }

work=$(mktemp -d /tmp/qmbench.XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# The two helper programs, built now with the same compiler flags for both.
c++ -O2 -std=c++17 "$here/startup/floor.cpp" -o "$work/floor" $(pkg-config --cflags --libs sdl)
c++ -O2 -std=c++17 "$here/startup/watch.cpp" -o "$work/watch" $(pkg-config --cflags --libs x11)

for n in $(seq 150 199); do
  [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ] && continue
  Xvfb ":$n" -screen 0 800x600x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do
    xdpyinfo >/dev/null 2>&1 && break 2
    sleep 0.1
  done
done
xdpyinfo >/dev/null 2>&1 || { echo "could not start Xvfb" >&2; exit 1; }

# The game runs from a copy so that nothing is written into the build; the silent one
# is the same package without the titleBgm line.
cp -r "$game/qms" "$work/"
mkdir -p "$work/silent/unpacked"
cp -r "$game/qms" "$work/silent/"
tar -C "$work/silent/unpacked" -xf "$game/qms/game.qmp"
tar -xOf "$game/qms/game.qmp" config.qms | grep -av '^titleBgm' >"$work/silent/unpacked/config.qms"
(cd "$work/silent/unpacked" && tar --format=ustar -cf "$work/silent/qms/game.qmp" $(tar -tf "$game/qms/game.qmp"))

# Starts a program under the watcher (arguments as for startup-watch, after optional
# NAME=value settings for its environment) and sets W_PID, W_MAPPED and W_DRAWN from the
# watcher's report. The watcher stays the program's parent, so `stop` leaves no zombie.
watch_start() {
  rm -f "$work/watch.out"
  env "$@" >"$work/watch.out" &
  watcher=$!
  for _ in $(seq 1500); do
    if grep -q '^pid=' "$work/watch.out" 2>/dev/null; then
      W_PID=$(field pid <"$work/watch.out")
      W_MAPPED=$(field mapped_ms <"$work/watch.out")
      W_DRAWN=$(field drawn_ms <"$work/watch.out")
      return 0
    fi
    sleep 0.01
  done
  echo "no report from: $*" >&2
  exit 1
}
stop() {  # ends the watched program; the watcher reaps it and ends too
  kill "$W_PID" 2>/dev/null || true
  wait "$watcher" 2>/dev/null || true
}

cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
peak_kb() { awk '/^VmHWM:/ {print $2}' "/proc/$1/status"; }
# Percent of one core over SAMPLE_S seconds.
idle_cpu() {
  local a b hz
  hz=$(getconf CLK_TCK)
  a=$(cpu_ticks "$1")
  sleep "$SAMPLE_S"
  b=$(cpu_ticks "$1")
  awk -v t=$((b - a)) -v hz="$hz" -v s="$SAMPLE_S" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}
stats() {  # "min median max" of numbers on stdin
  sort -n | awk '{ v[NR] = $1 } END { printf "%.0f %.0f %.0f\n", v[1], v[int((NR + 1) / 2)], v[NR] }'
}
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }

# The floor twice: as SDL's defaults have it (under sdl12-compat that brings up a GL
# renderer), and with the two settings the engine makes for its software surface
# (src/platform/video.cpp), which is the like-for-like comparison.
SW_ENV=(SDL_RENDER_DRIVER=software SDL_FRAMEBUFFER_ACCELERATION=0)
DEMO=("$work/watch" "Quillmere [release]" 10000 "$engine")
FLOOR=("$work/watch" --mapped-only "startup floor" 10000 "$work/floor")

demo_mapped=() demo_drawn=() floor_mapped=() floorsw_mapped=() silent_mapped=() silent_drawn=()
cd "$work"
for _ in $(seq "$RUNS"); do
  watch_start "${DEMO[@]}"
  demo_mapped+=("$W_MAPPED") demo_drawn+=("$W_DRAWN")
  stop
  cd "$work/silent"
  watch_start "${DEMO[@]}"
  silent_mapped+=("$W_MAPPED") silent_drawn+=("$W_DRAWN")
  stop
  cd "$work"
  watch_start "${FLOOR[@]}"
  floor_mapped+=("$W_MAPPED")
  stop
  watch_start "${SW_ENV[@]}" "${FLOOR[@]}"
  floorsw_mapped+=("$W_MAPPED")
  stop
done

# Idle: the demo at its title (redrawing every frame), then at its first dialogue line
# (waiting for the player); the floor waiting in SDL_WaitEvent.
watch_start "${DEMO[@]}"
win=$(xdotool search --name '^Quillmere \[release\]$' | head -n1)
xdotool windowfocus --sync "$win"
sleep 1
title_cpu=$(idle_cpu "$W_PID")
xdotool keydown z; sleep 0.15; xdotool keyup z
sleep 4  # the first line reveals in about 2.5 s at 15 frames per second
line_cpu=$(idle_cpu "$W_PID")
demo_peak=$(peak_kb "$W_PID")
stop

# Threads at the title, and how long the program takes to end after Esc there.
now_ms() { date +%s%3N; }
threads() { ls "/proc/$1/task" | wc -l; }
esc_exit() {  # sets T_THREADS and T_EXIT for the demo run from the current folder
  watch_start "${DEMO[@]}"
  local w t0
  w=$(xdotool search --name '^Quillmere \[release\]$' | head -n1)
  xdotool windowfocus --sync "$w"
  sleep 1
  T_THREADS=$(threads "$W_PID")
  t0=$(now_ms)
  xdotool key Escape
  while [ -e "/proc/$W_PID/status" ] && ! grep -q '^State:.*Z' "/proc/$W_PID/status" 2>/dev/null; do sleep 0.002; done
  T_EXIT=$(($(now_ms) - t0))
  wait "$watcher" 2>/dev/null || true
}
demo_exit=() silent_exit=()
for _ in $(seq "$RUNS"); do
  esc_exit
  demo_exit+=("$T_EXIT") demo_threads=$T_THREADS
  cd "$work/silent"
  esc_exit
  silent_exit+=("$T_EXIT") silent_threads=$T_THREADS
  cd "$work"
done

watch_start "${FLOOR[@]}"
sleep 1
floor_cpu=$(idle_cpu "$W_PID") floor_peak=$(peak_kb "$W_PID")
stop
watch_start "${SW_ENV[@]}" "${FLOOR[@]}"
sleep 1
floorsw_cpu=$(idle_cpu "$W_PID") floorsw_peak=$(peak_kb "$W_PID")
stop

read -r dm_min dm_med dm_max < <(printf '%s\n' "${demo_mapped[@]}" | stats)
read -r dd_min dd_med dd_max < <(printf '%s\n' "${demo_drawn[@]}" | stats)
read -r fm_min fm_med fm_max < <(printf '%s\n' "${floor_mapped[@]}" | stats)
read -r fs_min fs_med fs_max < <(printf '%s\n' "${floorsw_mapped[@]}" | stats)
read -r sm_min sm_med sm_max < <(printf '%s\n' "${silent_mapped[@]}" | stats)
read -r sd_min sd_med sd_max < <(printf '%s\n' "${silent_drawn[@]}" | stats)
read -r de_min de_med de_max < <(printf '%s\n' "${demo_exit[@]}" | stats)
read -r se_min se_med se_max < <(printf '%s\n' "${silent_exit[@]}" | stats)

echo "Start-up under Xvfb ($RUNS runs each; median, with min..max), idle over ${SAMPLE_S} s:"
row() { printf '%-32s %-20s %-20s %s\n' "$@"; }
row "" "demo (quillmere)" "floor, software" "floor, SDL defaults"
row "window mapped" "$dm_med ms ($dm_min..$dm_max)" "$fs_med ms ($fs_min..$fs_max)" "$fm_med ms ($fm_min..$fm_max)"
row "first title frame (non-black)" "$dd_med ms ($dd_min..$dd_max)" "- (draws nothing)" "- (draws nothing)"
row "idle CPU at a dialogue line" "$line_cpu %" "$floorsw_cpu % (WaitEvent)" "$floor_cpu % (WaitEvent)"
row "CPU at the title (15 fps)" "$title_cpu %" "-" "-"
row "peak memory (VmHWM)" "$demo_peak kB" "$floorsw_peak kB" "$floor_peak kB"
echo
echo "The demo with and without its title music (SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-unset}):"
row "" "demo (titleBgm)" "silent (no sound)"
row "window mapped" "$dm_med ms ($dm_min..$dm_max)" "$sm_med ms ($sm_min..$sm_max)"
row "first title frame (non-black)" "$dd_med ms ($dd_min..$dd_max)" "$sd_med ms ($sd_min..$sd_max)"
row "threads at the title" "$demo_threads" "$silent_threads"
row "exit after Esc at the title" "$de_med ms ($de_min..$de_max)" "$se_med ms ($se_min..$se_max)"
