#!/usr/bin/env bash
# A build by hand, for when quillmere-build is not at hand: UTF-8 sources in src/ (the
# scripts, config.qms and the pictures) to a release-mode game in qms/. qms/config.qms
# and qms/escape.jpg are written by hand; the tools are installed (make install).
set -euo pipefail
shopt -s nullglob  # a kind of picture or sound the game does not have is no error
rm -rf qms/media
mkdir -p qms/media
for script in src/*.qms; do
  # iconv names a character GB2312 lacks by its byte offset only; quillmere-build
  # gives the file, line, column and the character to use.
  iconv -f UTF-8 -t GB2312 "$script" >"qms/media/$(basename "$script")"
done
cp src/*.bmp src/*.jpg src/*.ogg src/*.wav qms/media/  # pictures and sounds
quillmere-pack qms/media qms/game.qmp
quillmere-pack --list qms/game.qmp
quillmere-font qms/hzk12.hzk
