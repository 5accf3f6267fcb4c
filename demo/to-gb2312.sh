#!/usr/bin/env bash
# Converts one UTF-8 script of the demo to GB2312, the only encoding the engine reads.
# A character that GB2312 lacks fails the build with the file, line and character, and
# no half-converted file is left behind.
#
#   to-gb2312.sh SOURCE.qms OUT.qms
set -euo pipefail
export LC_ALL=C.UTF-8
src=$1 out=$2

if iconv -f UTF-8 -t GB2312 "$src" >/dev/null 2>&1; then
  iconv -f UTF-8 -t GB2312 "$src" >"$out.tmp"
  mv "$out.tmp" "$out"
  exit 0
fi

n=0
while IFS= read -r line || [ -n "$line" ]; do
  n=$((n + 1))
  printf '%s\n' "$line" | iconv -f UTF-8 -t GB2312 >/dev/null 2>&1 && continue
  if ! printf '%s' "$line" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1; then
    echo "$src:$n: this line is not valid UTF-8" >&2
    exit 1
  fi
  for ((i = 0; i < ${#line}; i++)); do
    ch=${line:i:1}
    printf '%s' "$ch" | iconv -f UTF-8 -t GB2312 >/dev/null 2>&1 && continue
    printf '%s:%d: "%s" (U+%04X) is not a GB2312 character\n' "$src" "$n" "$ch" "'$ch" >&2
    exit 1
  done
done <"$src"
echo "$src: can not be converted to GB2312" >&2
exit 1
