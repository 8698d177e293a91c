#!/bin/sh
# Sets up and builds what the program needs (no test tools, no tests) and
# starts it on the demo line in a station directory of its own
# (~/vesnokat-station, or $VESNOKAT_STATION). When that directory does not
# exist yet the program makes it from the example station and asks for the
# station's callsign, name and town (or takes --call, --name, --qth). Extra
# arguments go to vesnokat.
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh run
BUILD_DIR=${BUILD_DIR:-build}
# A build directory made here leaves the tests out; one that scripts/test.sh
# made keeps them (only the programs are built here either way).
TESTS=""
[ -f "$BUILD_DIR/CMakeCache.txt" ] || TESTS="-DVESNOKAT_TESTS=OFF"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $TESTS >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target vesnokat vesnokat-log >/dev/null
STATION=${VESNOKAT_STATION:-$HOME/vesnokat-station}
exec "$BUILD_DIR/vesnokat" --dir "$STATION" --line demo "$@"
