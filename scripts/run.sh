#!/bin/sh
# Sets up, builds and starts the program on the example station.
set -e
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
# Until the terminal front end lands, the simulator shows the main screen of the example station.
exec build/vesnokat-sim --dir examples/station --keys 'Enter' --until 3000 --screen /dev/stdout
