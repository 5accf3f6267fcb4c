#!/usr/bin/env bash
# Turns the game's sources in src/ into a release-mode game in qms/.
# src/ holds the scripts and config.qms (UTF-8) and the pictures; qms/config.qms and
# qms/escape.jpg are written by hand. quillmere-pack and quillmere-font are on PATH.
set -euo pipefail
rm -rf media
mkdir -p media qms
for script in src/*.qms; do
  iconv -f UTF-8 -t GB2312 "$script" >"media/$(basename "$script")"
done
cp src/*.bmp src/*.jpg media/
quillmere-pack media qms/game.qmp
quillmere-pack --list qms/game.qmp
quillmere-font qms/hzk12.hzk
