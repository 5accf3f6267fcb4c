#!/usr/bin/env bash
# Installs the Debian packages Quillmere needs to build, test and run its demo.
# As root it runs apt-get; otherwise it prints the exact command to run.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  libsdl1.2-compat-dev libsdl-image1.2-dev libsdl-gfx1.2-dev libx11-dev
  libgtest-dev googletest
  libarchive-dev libfreetype-dev xfonts-wqy xfonts-base libjpeg-dev
  xvfb x11-utils xdotool x11-apps imagemagick openbox
  clang libclang-rt-14-dev clang-tidy cppcheck
  libsdl-mixer1.2-dev sox libsox-fmt-all vorbis-tools
  graphviz help2man
  emscripten node-acorn chromium
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "Missing packages. Run:"
  echo "  sudo apt-get install ${missing[*]}"
  exit 1
fi
