#!/bin/sh
# Installs the Debian packages vesnokat needs (as root, or through sudo), in
# three steps, each with what the one before it needs:
#   scripts/setup.sh run      building and running the programs (scripts/run.sh)
#   scripts/setup.sh package  and making and checking the Debian package (scripts/package.sh)
#   scripts/setup.sh test     and the tests, the benchmarks, the fuzzers and CI (the default)
set -e
LEVEL=${1:-test}
RUN="build-essential cmake ninja-build pkg-config libncurses-dev libasound2-dev libsndfile1-dev libhamlib-dev \
libtomlplusplus-dev libsoapysdr-dev libliquid-dev libfftw3-dev"
PACKAGE="dpkg-dev file man-db tmux lintian"
TEST="libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev minimodem \
pulseaudio pulseaudio-utils libasound2-plugins libhamlib-utils tlf \
soapysdr-module-audio soapysdr-tools \
pipewire pipewire-bin pipewire-pulse wireplumber dbus-daemon"
case "$LEVEL" in
  run) PKGS="$RUN" ;;
  package) PKGS="$RUN $PACKAGE" ;;
  test) PKGS="$RUN $PACKAGE $TEST" ;;
  *) echo "usage: scripts/setup.sh [run|package|test]" >&2; exit 2 ;;
esac
if [ "$(id -u)" -eq 0 ]; then SUDO=""; else SUDO="sudo"; fi
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
missing=""
for p in $PKGS; do
  installed "$p" || missing="$missing $p"
done
updated=""
if [ -n "$missing" ]; then
  $SUDO apt-get update
  updated=1
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
fi
[ "$LEVEL" = test ] || exit 0

# The audio tests run PulseAudio and PipeWire alike. PipeWire's own ALSA
# plugin comes in pipewire-alsa, which conflicts with pulseaudio, so the
# plugin alone is taken from that package (of the same version as the
# installed libpipewire) into a folder of its own, which the tests' ALSA
# configuration names (tests/host/serial/audio_stack.h); a machine that has
# pipewire-alsa installed uses its own.
PW_PLUGIN_DIR=/usr/local/lib/vesnokat-test
PW_PLUGIN=libasound_module_pcm_pipewire.so
PW_VERSION=$(dpkg-query -W -f='${Version}' libpipewire-0.3-0)
if ! installed pipewire-alsa && [ "$(cat "$PW_PLUGIN_DIR/$PW_PLUGIN.version" 2>/dev/null)" != "$PW_VERSION" ]; then
  [ -n "$updated" ] || $SUDO apt-get update
  work=$(mktemp -d)
  mkdir "$work/deb"
  chmod 755 "$work"
  $SUDO chown _apt "$work/deb" 2>/dev/null || true  # apt's download user writes there
  (cd "$work/deb" && $SUDO apt-get download "pipewire-alsa=$PW_VERSION")
  dpkg-deb -x "$work"/deb/pipewire-alsa_*.deb "$work/root"
  $SUDO install -D -m 644 "$work"/root/usr/lib/*/alsa-lib/$PW_PLUGIN "$PW_PLUGIN_DIR/$PW_PLUGIN"
  echo "$PW_VERSION" | $SUDO tee "$PW_PLUGIN_DIR/$PW_PLUGIN.version" >/dev/null
  $SUDO rm -rf "$work"
fi
