# Shared helpers of the whole-program tests. QM_BIN, QM_BUILD and QM_SRC come from CTest.
set -euo pipefail

: "${QM_BIN:?QM_BIN is set by ctest}"
WORK=$(mktemp -d /tmp/qme2e.XXXXXX)
XVFB_PID=
cleanup() {
  # QM_KEEP=DIR keeps the screenshots for a person to look at.
  [ -n "${QM_KEEP:-}" ] && mkdir -p "$QM_KEEP" && cp "$WORK"/*.png "$QM_KEEP"/ 2>/dev/null
  # A game a failed check left running must not outlive the test.
  local job
  for job in $(jobs -p); do [ "$job" = "$XVFB_PID" ] || kill -9 "$job" 2>/dev/null || true; done
  [ -n "$XVFB_PID" ] && kill "$XVFB_PID" 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

# Starts a private Xvfb on a display number it picks itself (so parallel tests never
# collide) and exports DISPLAY.
start_xvfb() {
  local fdfile="$WORK/xvfb.display" n
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$fdfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  for _ in $(seq 100); do
    n=$(cat "$fdfile" 2>/dev/null || true)
    if [ -n "$n" ]; then
      export DISPLAY=":$n"
      xdpyinfo >/dev/null 2>&1 && return 0
    fi
    kill -0 "$XVFB_PID" 2>/dev/null || break
    sleep 0.1
  done
  fail "could not start Xvfb"
}

# Waits until a window with exactly this name is mapped; prints its id. Up to 30 s: on a
# machine running the whole suite at once a start-up can take several seconds.
wait_window() {
  local name=$1 id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "^${name}\$" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.1
  done
  return 1
}

# Waits for a process to end; sets STATUS.
wait_exit() {
  local pid=$1 i
  for i in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$pid" 2>/dev/null && { kill "$pid"; fail "process $pid did not end"; }
  set +e; wait "$pid"; STATUS=$?; set -e
}

# Presses a key long enough for a 15-frames-per-second loop to see it.
press() {
  local k
  for k in "$@"; do
    xdotool keydown "$k"; sleep 0.15; xdotool keyup "$k"; sleep 0.15
  done
}

# Screenshot of one window into a PNG.
shot() { import -window "$1" "$2"; }

# Prints "r,g,b" of one pixel of a PNG.
pixel() { convert "$1" -format "%[fx:int(255*p{$2,$3}.r)],%[fx:int(255*p{$2,$3}.g)],%[fx:int(255*p{$2,$3}.b)]" info:; }

# Writes a debug-mode game into $1 from the UTF-8 script $2 (converted to GB2312) and
# solid-colour pictures: message window navy, name box green, menu rows grey.
make_debug_game() {
  local g=$1
  mkdir -p "$g/qms/media" "$g/qms/save"
  echo "debug" > "$g/qms/config.qms"
  printf 'textX 20 textY 192 nameX 10 lineMax 20\n!' > "$g/qms/media/config.qms"
  iconv -f UTF-8 -t GB2312 "$2" > "$g/qms/media/main.qms"
  convert -size 320x240 xc:'rgb(120,0,0)' "$g/qms/media/title.jpg"
  convert -size 320x240 xc:'rgb(0,96,0)' "$g/qms/media/back_save.jpg"
  convert -size 320x240 xc:'rgb(0,0,96)' "$g/qms/media/back_load.jpg"
  convert -size 320x240 xc:'rgb(40,40,40)' "$g/qms/escape.jpg"
  convert -size 320x240 xc:'rgb(200,160,80)' BMP3:"$g/qms/media/bg1.bmp"
  convert -size 300x60 xc:'rgb(0,0,128)' BMP3:"$g/qms/media/message.bmp"
  convert -size 60x20 xc:'rgb(0,128,0)' BMP3:"$g/qms/media/message_name.bmp"
  convert -size 200x20 xc:'rgb(128,128,128)' BMP3:"$g/qms/media/select.bmp"
  convert -size 60x120 xc:'rgb(255,0,255)' -fill 'rgb(250,250,250)' -draw 'rectangle 10,10 49,119' BMP3:"$g/qms/media/girl.bmp"
  # A solid-block font: every glyph a 12x12 square, so drawn text is easy to find.
  printf '\xff\xf0%.0s' $(seq 106032) > "$g/qms/hzk12.hzk"
}


# Starts a command in the background under a small reaper (perl, part of every Debian
# system) that records how it ended: "exit N" or "signal N", which a shell's $? cannot
# tell apart. SIGINT, SIGHUP and SIGTERM reach the command with their default
# dispositions, as from a terminal or a launcher (a script's background job would have
# SIGINT ignored); a name given in REAPED_IGNORE (e.g. HUP) is ignored instead, as nohup
# does. Sets PID to the command's own process id.
start_reaped() {
  rm -f "$WORK/reaped.pid" "$WORK/reaped.end"
  # shellcheck disable=SC2016
  perl -e '
    my ($pidfile, $endfile, @cmd) = @ARGV;
    $SIG{$_} = "DEFAULT" for qw(INT HUP TERM);
    $SIG{$ENV{REAPED_IGNORE}} = "IGNORE" if $ENV{REAPED_IGNORE};
    my $pid = fork() // die "fork: $!";
    if (!$pid) { exec { $cmd[0] } @cmd; exit 127 }
    $SIG{$_} = "IGNORE" for qw(INT HUP TERM);
    open(my $f, ">", "$pidfile.tmp") or die; print $f $pid; close $f; rename "$pidfile.tmp", $pidfile;
    waitpid($pid, 0);
    open($f, ">", "$endfile.tmp") or die;
    print $f (($? & 127) ? "signal " . ($? & 127) : "exit " . ($? >> 8)); close $f;
    rename "$endfile.tmp", $endfile;
  ' "$WORK/reaped.pid" "$WORK/reaped.end" "$@" &
  REAPER_PID=$!
  for _ in $(seq 100); do [ -s "$WORK/reaped.pid" ] && break; sleep 0.05; done
  PID=$(cat "$WORK/reaped.pid") || fail "the reaper did not start $1"
}

# Waits (at most `secs`, default 10) for the command of start_reaped to end; sets ENDED
# ("exit N" or "signal N") and ENDED_MS, the milliseconds the wait took.
wait_reaped() {
  local secs=${1:-10} start end
  start=$(date +%s%N)
  end=$((SECONDS + secs))
  while [ ! -s "$WORK/reaped.end" ] && [ $SECONDS -le $end ]; do sleep 0.02; done
  ENDED_MS=$((($(date +%s%N) - start) / 1000000))
  if [ ! -s "$WORK/reaped.end" ]; then
    kill -9 "$PID" 2>/dev/null || true
    fail "process $PID did not end within ${secs}s"
  fi
  wait "$REAPER_PID" 2>/dev/null || true
  ENDED=$(cat "$WORK/reaped.end")
}
