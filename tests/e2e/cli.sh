# Every program's command line: --help and --version on stdout with status 0, an unknown
# option refused with the usage on stderr and status 2, and nothing ever taken for a file
# name that looks like an option (quillmere-font once wrote a font file named --help).
# The engine answers --help and --version without starting the game in the folder.
source "$(dirname "$0")/lib/common.bash"
unset DISPLAY
export SDL_VIDEODRIVER=dummy

programs=(
  "$QM_BIN"
  "$QM_BUILD/tools/pack/quillmere-pack"
  "$QM_BUILD/tools/font/quillmere-font"
  "$QM_BUILD/tools/check/quillmere-check"
  "$QM_BUILD/tools/new/quillmere-new"
  "$QM_BUILD/tools/build/quillmere-build"
)
version=$(sed -n 's/^project(Quillmere VERSION \([0-9.]*\).*/\1/p' "$QM_SRC/CMakeLists.txt")
[ -n "$version" ] || fail "no version in CMakeLists.txt"

run() {  # program, arguments...: sets STATUS, OUT, ERR; runs in an empty folder
  local dir=$WORK/run
  rm -rf "$dir" && mkdir -p "$dir"
  set +e
  (cd "$dir" && timeout 10 "$@" >"$WORK/out" 2>"$WORK/err" </dev/null)
  STATUS=$?
  set -e
  OUT=$(cat "$WORK/out") ERR=$(cat "$WORK/err")
  LEFT=$(ls -A "$dir")
}

passed=0
for p in "${programs[@]}"; do
  name=$(basename "$p")
  for help in --help -h; do
    run "$p" "$help"
    [ "$STATUS" -eq 0 ] || fail "$name $help: status $STATUS"
    [[ "$OUT" == "usage: $name "* ]] || fail "$name $help: stdout does not start with its usage: $OUT"
    [ -z "$ERR" ] || fail "$name $help: stderr: $ERR"
    [ -z "$LEFT" ] || fail "$name $help left files: $LEFT"
  done
  run "$p" --version
  [ "$STATUS" -eq 0 ] && [ "$OUT" = "$name $version" ] && [ -z "$ERR" ] || fail "$name --version: $STATUS '$OUT' '$ERR'"
  for bad in --bogus -x "--bogus out.hzk" "-h2"; do
    # shellcheck disable=SC2086
    run "$p" $bad
    [ "$STATUS" -eq 2 ] || fail "$name $bad: status $STATUS, want 2 (stderr: $ERR)"
    [ -z "$OUT" ] || fail "$name $bad: stdout: $OUT"
    grep -q "^$name: unknown option ${bad%% *}\$" <<<"$ERR" || fail "$name $bad: stderr: $ERR"
    grep -q "^usage: $name " <<<"$ERR" || fail "$name $bad: no usage on stderr: $ERR"
    [ -z "$LEFT" ] || fail "$name $bad left files: $LEFT"
  done
  passed=$((passed + 1))
done

# A file whose name starts with '-' is still reachable after "--".
mkdir -p "$WORK/media" && printf 'x' >"$WORK/media/a.qms"
(cd "$WORK" && "$QM_BUILD/tools/pack/quillmere-pack" -- media -out.qmp >/dev/null) || fail "quillmere-pack -- media -out.qmp"
[ -s "$WORK/-out.qmp" ] || fail "no -out.qmp after --"
echo "cli: $passed programs passed, 0 failed"
