#!/bin/sh
# Prints the idle CPU share of vesnokat (both receive polarities, on the demo
# line and on the fake serial port) and the delay from a CTS change to its
# detection on the fake port. Needs tmux; takes about a minute.
set -e
cd "$(dirname "$0")/.."
B=${BUILD_DIR:-build}
exec "$B/program_idle_bench" "$B/vesnokat" "$B/tests/libvk_fake_tty.so" examples/station "${1:-10}"
