#!/bin/sh
# Installs what building, testing and packaging vesnokat need on Debian (as root, or through sudo).
set -e
PKGS="build-essential cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
libncurses-dev libasound2-dev libsndfile1-dev tmux clang libclang-rt-14-dev minimodem libhamlib-dev \
pulseaudio pulseaudio-utils libasound2-plugins \
man-db dpkg-dev file"
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
