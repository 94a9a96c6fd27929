#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with, when it is missing: Xvfb,
# xdotool and openbox too, so the window tests run in an X server of their own on every machine, CI's
# included (there a window test that cannot run fails instead of being skipped).
set -euo pipefail

packages=(
  cmake g++ make pkg-config python3
  libgtest-dev libbenchmark-dev
  libsdl1.2-dev libsdl-mixer1.2-dev libx11-dev libasound2-dev
  libpng-dev zlib1g-dev liblzo2-dev
  lame pngcheck imagemagick
  xvfb xdotool openbox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
