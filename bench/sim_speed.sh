#!/bin/sh
# Prints how much faster than real time the simulator runs: an idle line
# (nothing but the main loop and the decoder's wait) and a line held at
# space (the decoder reads a character every 121 ms of virtual time).
set -e
cd "$(dirname "$0")/.."
SIM=${SIM:-build/vesnokat-sim}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '0 0\n' > "$tmp/space.wave"
run() {
  start=$(date +%s.%N)
  "$SIM" --dir examples/station --keys Enter --until 120000 "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end"
}
for kind in idle space; do
  if [ $kind = idle ]; then t=$(run); else t=$(run --rx-wave "$tmp/space.wave"); fi
  echo "$t" | awk -v k=$kind '{ s = $2 - $1; printf "%-6s 120 s of virtual time in %.3f s real: %.0f times real time\n", k, s, 120 / s }'
done
