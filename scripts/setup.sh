#!/bin/sh
# Installs the Debian packages vesnokat needs (as root, or through sudo), in
# three steps, each with what the one before it needs:
#   scripts/setup.sh run      building and running the programs (scripts/run.sh)
#   scripts/setup.sh package  and making and checking the Debian package (scripts/package.sh)
#   scripts/setup.sh test     and the tests, the benchmarks, the fuzzers and CI (the default)
set -e
LEVEL=${1:-test}
RUN="build-essential cmake ninja-build pkg-config libncurses-dev libasound2-dev libsndfile1-dev libhamlib-dev \
libtomlplusplus-dev libsoapysdr-dev libliquid-dev"
PACKAGE="dpkg-dev file man-db tmux lintian"
TEST="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev minimodem \
pulseaudio pulseaudio-utils libasound2-plugins libhamlib-utils \
soapysdr-module-audio soapysdr-tools"
case "$LEVEL" in
  run) PKGS="$RUN" ;;
  package) PKGS="$RUN $PACKAGE" ;;
  test) PKGS="$RUN $PACKAGE $TEST" ;;
  *) echo "usage: scripts/setup.sh [run|package|test]" >&2; exit 2 ;;
esac
missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
