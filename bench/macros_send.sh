#!/bin/sh
# Prints what the send loops add to the keyer's pace: a 4000-byte file
# (Alt-F10) and a 400-byte message (Alt-F2) keyed in virtual time, the
# mean and the largest spacing of the characters against the keyer's own
# 165 ms (skorost 11), and how fast the simulator ran them.
set -e
cd "$(dirname "$0")/.."
SIM=${SIM:-build/vesnokat-sim}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cp -r examples/station "$tmp/st"
awk 'BEGIN { for (i = 0; i < 400; i++) printf "RYRYRYRYR\r\n" }' > "$tmp/st/file.txt"
awk 'BEGIN { for (i = 0; i < 200; i++) printf "RY" }' > "$tmp/st/cq.msg"
run() {
  name=$1; shift
  start=$(date +%s.%N)
  "$SIM" --dir "$tmp/st" --until 900000 --tx-codes "$tmp/codes" "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v n="$name" -v s="$start" -v e="$end" '
    { t[NR] = $1 }
    END {
      if (NR < 2) { print n ": nothing keyed"; exit }
      max = 0
      for (i = 2; i <= NR; i++) { d = t[i] - t[i-1]; if (d > max) max = d }
      mean = (t[NR] - t[1]) / (NR - 1)
      printf "%-8s %4d characters: mean spacing %.4f ms, largest %.4f ms (keyer alone 165 ms), %.0f s virtual in %.3f s real\n",
             n, NR, mean, max, (t[NR] - t[1]) / 1000, e - s
    }' "$tmp/codes"
}
run file --keys "Enter +100 A-F10 +1500 'file.txt' Enter +800000 Esc"
run message --keys "Enter +100 A-F2 +100000 Esc"
