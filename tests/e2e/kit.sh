# The author's kit from an empty folder, as the README's tutorial runs it: quillmere-new,
# quillmere-build (release and --debug), the checker clean, and the game played in a real
# window from the title to its end and back to the title. Then the same with the programs
# installed into a DESTDIR, and with the programs unpacked from the Debian package, so
# that the install rules are tested, not assumed.
source "$(dirname "$0")/lib/common.bash"
start_xvfb

# Plays the game in $2 with the engine $1: the title's first item, then Z on every line
# and the first row of every choice, until the title is shown again; then the title's
# exit item, which must end the program with status 0.
play_to_end() {
  local engine=$1 game=$2 pid win i
  "$engine" "$game" 2>"$WORK/play.err" &
  pid=$!
  win=$(wait_window "Quillmere \[(release|debug)\]") || fail "$game: no game window"
  sleep 0.5
  shot "$win" "$WORK/title.png"
  press z
  for ((i = 0; i < 40; i++)); do
    sleep 0.7
    shot "$win" "$WORK/now.png"
    [ "$(compare -metric AE "$WORK/title.png" "$WORK/now.png" null: 2>&1 || true)" = 0 ] && break
    press z
  done
  [ "$i" -lt 40 ] || fail "$game: the title did not come back after 40 presses"
  press Down Down z
  wait_exit $pid
  [ "$STATUS" -eq 0 ] || fail "$game: exit status $STATUS after the title's exit item ($(cat "$WORK/play.err"))"
}

# The tutorial's commands with the programs in $1 (a bin folder), into $2; the debug
# game is played too when $3 is set.
tutorial() {
  local bin=$1 dir=$2 playDebug=${3:-}
  mkdir -p "$dir" && cd "$dir"
  "$bin/quillmere-new" mygame >/dev/null || fail "$bin/quillmere-new"
  [ -f mygame/media/main.qms ] && [ -f mygame/qms/escape.jpg ] || fail "quillmere-new wrote no sources"
  "$bin/quillmere-new" mygame >/dev/null 2>&1 && fail "quillmere-new wrote over a folder that is not empty"
  "$bin/quillmere-build" mygame game >"$WORK/build.out" 2>&1 || fail "quillmere-build: $(cat "$WORK/build.out")"
  grep -q "0 errors, 0 warnings" "$WORK/build.out" || fail "the check is not clean: $(cat "$WORK/build.out")"
  "$bin/quillmere-check" game >/dev/null || fail "quillmere-check game"
  for f in config.qms game.qmp hzk12.hzk escape.jpg; do [ -f "game/qms/$f" ] || fail "no game/qms/$f"; done
  [ -d game/qms/save ] || fail "no game/qms/save/"
  "$bin/quillmere-build" --debug mygame game-debug >"$WORK/build.out" 2>&1 || fail "--debug: $(cat "$WORK/build.out")"
  [ -f game-debug/qms/media/main.qms ] && [ ! -e game-debug/qms/game.qmp ] || fail "--debug did not write qms/media/"
  grep -qx "debug  # written by quillmere-build --debug" game-debug/qms/config.qms || fail "--debug did not set debug"
  play_to_end "$bin/quillmere" "$dir/game"
  [ -z "$playDebug" ] || play_to_end "$bin/quillmere" "$dir/game-debug"
  # Nothing changed: nothing is redone.
  "$bin/quillmere-build" mygame game >"$WORK/build.out" 2>&1 || fail "rebuild"
  [ "$(cat "$WORK/build.out")" = "quillmere-build: game is up to date and was checked" ] ||
    fail "a rebuild without a change did something: $(cat "$WORK/build.out")"
  cd "$WORK"
}

# Ctrl-C at a terminal: SIGINT to the build's process group (the build and the tool it
# runs), while it packs (a 40 MB member: packing takes about 60 ms), while it
# checks, or after a delay; an edit before each try so that
# every try packs anew. Whatever was cut short, the next build must finish the game with
# its package whole.
ctrl_c() {
  local bin=$1 dir=$2 when pid i
  "$bin/quillmere-new" "$dir/src" >/dev/null || fail "quillmere-new $dir/src"
  head -c 40000000 /dev/urandom >"$dir/src/media/noise.bin"
  for when in 0.05 pack pack check pack 0.15 pack pack; do
    echo "# try $when" >>"$dir/src/media/chapter2.qms"
    touch "$WORK/try"
    set -m  # a process group of its own, whose SIGINT is not ignored as a background job's
    "$bin/quillmere-build" "$dir/src" "$dir/game" >"$WORK/bg.out" 2>&1 &
    pid=$!
    set +m
    i=0
    case $when in
      0.*) sleep "$when" ;;
      # On a loaded machine the check can come and go between two looks: a build that has
      # ended by then is interrupted at its end, which the next build must survive too.
      check) for ((i = 0; i < 2000; i++)); do
               pgrep -P "$pid" -x quillmere-check >/dev/null && break
               kill -0 "$pid" 2>/dev/null || break
             done ;;
      pack)  # the package (or its temporary) begun since this try began
        for ((i = 0; i < 2000; i++)); do
          find "$dir/game" -name '*game.qmp' -newer "$WORK/try" -size +1k 2>/dev/null | grep -q . && break
        done ;;
    esac
    [ "$i" -lt 2000 ] || ! kill -0 "$pid" 2>/dev/null || fail "the build was never seen at $when: $(cat "$WORK/bg.out")"
    kill -INT -- "-$pid" 2>/dev/null || true
    wait "$pid" || true
    "$bin/quillmere-build" "$dir/src" "$dir/game" >"$WORK/build.out" 2>&1 ||
      fail "the build after Ctrl-C ($when): $(tail -3 "$WORK/build.out")"
    "$bin/quillmere-pack" --list "$dir/game/qms/game.qmp" >"$WORK/list.out" 2>&1 &&
      grep -q " noise.bin$" "$WORK/list.out" && grep -q " title.jpg$" "$WORK/list.out" ||  # the last member
      fail "after Ctrl-C ($when) the package is not whole: $(tail -2 "$WORK/list.out")"
  done
}

# ---- In the build tree ----------------------------------------------------------------
mkdir -p "$WORK/tree-bin"
for t in pack font check new build; do ln -s "$QM_BUILD/tools/$t/quillmere-$t" "$WORK/tree-bin/"; done
ln -s "$QM_BIN" "$WORK/tree-bin/quillmere"
tutorial "$WORK/tree-bin" "$WORK/tree" debug-too
ctrl_c "$WORK/tree-bin" "$WORK/ctrl-c"

# ---- Installed into a DESTDIR -----------------------------------------------------------
DESTDIR=$WORK/root cmake --install "$QM_BUILD" --prefix /usr >/dev/null || fail "cmake --install"
for p in quillmere quillmere-pack quillmere-font quillmere-check quillmere-new quillmere-build; do
  [ -x "$WORK/root/usr/bin/$p" ] || fail "not installed: /usr/bin/$p"
  [ -s "$WORK/root/usr/share/man/man1/$p.1" ] || fail "no manual page for $p"
  grep -q "^\.SH DESCRIPTION" "$WORK/root/usr/share/man/man1/$p.1" || fail "$p.1 is no manual page"
done
tutorial "$WORK/root/usr/bin" "$WORK/installed"

# ---- Unpacked from the Debian package ---------------------------------------------------
(cd "$QM_BUILD" && cpack -G DEB -B "$WORK/package" >"$WORK/cpack.out" 2>&1) || fail "cpack: $(cat "$WORK/cpack.out")"
deb=$(ls "$WORK"/package/quillmere_*.deb) || fail "no quillmere_*.deb"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl1.2debian libsdl-image1.2 libsdl-gfx1.2 libx11-6 libarchive13 libfreetype6 xfonts-wqy; do
  grep -q "$d" <<<"$depends" || fail "Depends lacks $d: $depends"
done
dpkg-deb -x "$deb" "$WORK/deb"
[ -s "$WORK/deb/usr/share/man/man1/quillmere-build.1.gz" ] || [ -s "$WORK/deb/usr/share/man/man1/quillmere-build.1" ] ||
  fail "the package has no manual pages"
tutorial "$WORK/deb/usr/bin" "$WORK/unpacked"
echo "kit: 3 passed (build tree, DESTDIR, Debian package), 0 failed"
