#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for FUZZ_SECONDS each, and the page's tar reader
# in Node, and prints, per target, the executions, the coverage (libFuzzer's final cov:)
# and the crashes. Exit status 1
# when any target found a crash, a leak, a hang or a sanitizer report.
#   usage: fuzz/run.sh BUILD_DIR        (FUZZ_SECONDS, default 60)
set -uo pipefail

BUILD=${1:?usage: fuzz/run.sh BUILD_DIR}
SECONDS_EACH=${FUZZ_SECONDS:-60}
SRC=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "$BUILD" && pwd)
OUT=$BUILD/fuzz-out

# Longest input worth trying per target: a package of a few members, a script of a
# few screens, a settings file, a save with a hundred labels, a dialogue line, a short
# sound, a source script.
max_len() {
  case $1 in
    pkg) echo 16384 ;; script) echo 4096 ;; config) echo 1024 ;;
    save) echo 8192 ;; text) echo 518 ;; sound) echo 8192 ;; convert) echo 4096 ;; font) echo 4096 ;; *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$SRC/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export SDL_VIDEODRIVER=dummy

status=0
summary=()
for src in "$SRC"/*.cpp; do
  name=$(basename "$src" .cpp)
  bin=$BUILD/fuzz/fuzz_$name
  [ -x "$bin" ] || { echo "fuzz_$name: not built ($bin)"; status=1; continue; }
  # New inputs go to the build's own corpus; the repository's seeds are only read.
  corpus=$OUT/corpus/$name
  artifacts=$OUT/artifacts/$name
  log=$OUT/$name.log
  mkdir -p "$corpus" "$artifacts"
  rm -f "$artifacts"/*
  echo "fuzz_$name: running ${SECONDS_EACH}s (log $log)"
  "$bin" "$corpus" "$SRC/corpus/$name" \
    -max_total_time="$SECONDS_EACH" -max_len="$(max_len "$name")" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -close_fd_mask=2 \
    -artifact_prefix="$artifacts/" </dev/null >"$log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n1)
  cov=$(grep -oE '(DONE|pulse|NEW|REDUCE|INITED) +cov: [0-9]+' "$log" | tail -n1 | grep -oE '[0-9]+$')
  crashes=$(find "$artifacts" -type f | wc -l)
  if [ "$rc" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi
  rate=$(( ${execs:-0} / SECONDS_EACH ))
  line=$(printf 'fuzz_%-7s executions %-9s (%s/s) cov %-6s crashes %s' "$name" "${execs:-?}" "$rate" "${cov:-?}" "$crashes")
  if [ "$crashes" -ne 0 ]; then
    status=1
    report=$(grep -m1 -E 'ERROR: |runtime error|FUZZ INVARIANT|Test unit written' "$log" || true)
    line="$line  <- ${report:-exit status $rc}"
    for a in "$artifacts"/*; do [ -f "$a" ] && line="$line"$'\n'"    input: $a"; done
  fi
  summary+=("$line")
done

# The page's tar reader, in Node (JavaScript has no libFuzzer): its own mutation loop.
if command -v node >/dev/null 2>&1; then
  log=$OUT/tar.log
  echo "fuzz_tar (node): running ${SECONDS_EACH}s (log $log)"
  FUZZ_SECONDS=$SECONDS_EACH node "$SRC/tar.js" "$OUT" >"$log" 2>&1
  rc=$?
  line=$(printf 'fuzz_%-7s %s' tar "$(grep -m1 '^executions' "$log" || echo 'executions ?')")
  if [ "$rc" -ne 0 ]; then
    status=1
    line="$line  <- $(grep -m1 -A1 'FUZZ INVARIANT' "$log" | tr '\n' ' ' || echo "exit status $rc")"
  fi
  summary+=("$line")
else
  summary+=("fuzz_tar     not run: no node")
fi

echo
echo "fuzz summary (${SECONDS_EACH}s per target):"
printf '  %s\n' "${summary[@]}"
exit $status
