#!/bin/sh
# Sets up, builds and starts the program on the demo line, in a station
# directory of its own (~/vesnokat-station, or $VESNOKAT_STATION), made from
# examples/station when it does not exist yet. Extra arguments go to vesnokat.
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh >/dev/null
STATION=${VESNOKAT_STATION:-$HOME/vesnokat-station}
if [ ! -e "$STATION" ]; then
  mkdir -p "$STATION"
  cp -R examples/station/. "$STATION/"
  echo "vesnokat: made the station directory $STATION from examples/station"
fi
exec "${BUILD_DIR:-build}/vesnokat" --dir "$STATION" --line demo "$@"
