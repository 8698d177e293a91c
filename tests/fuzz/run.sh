#!/bin/sh
# Builds the fuzz targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer
# into build-fuzz/ and runs each for SECONDS (default 60), FUZZ_JOBS (default 4) at a
# time, from its seed corpus in tests/fuzz/corpus/NAME. New inputs go to
# build-fuzz/corpus/NAME, findings to build-fuzz/findings/, logs to build-fuzz/logs/.
# Exits non-zero when a target finds a fault or does not start.
# Usage: tests/fuzz/run.sh [SECONDS] [TARGET...]
set -e
cd "$(dirname "$0")/../.."
SECS=${1:-60}
[ $# -gt 0 ] && shift
B=$(realpath -m "${FUZZ_BUILD_DIR:-build-fuzz}")
JOBS=${FUZZ_JOBS:-4}
cmake -S . -B "$B" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESNOKAT_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" >/dev/null
cmake --build "$B" --target fuzz -j "$(nproc)" >"$B/build.log" 2>&1 || { cat "$B/build.log"; exit 1; }
if [ $# -gt 0 ]; then targets="$*"; else
  targets=$(cd tests/fuzz && ls fuzz_*.cpp | sed 's/\.cpp$//')
fi
mkdir -p "$B/logs" "$B/findings"
export B SECS
echo "$targets" | tr ' ' '\n' | grep . | xargs -P "$JOBS" -I{} sh -c '
  t={}; mkdir -p "$B/corpus/$t"
  dict=""; [ -f "tests/fuzz/$t.dict" ] && dict="-dict=tests/fuzz/$t.dict"
  if "$B/tests/$t" -max_total_time="$SECS" -timeout=60 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$B/findings/$t-" $dict "$B/corpus/$t" "tests/fuzz/corpus/$t" >"$B/logs/$t.log" 2>&1; then
    printf "%-16s ok    %s %s\n" "$t" "$(grep -o "stat::number_of_executed_units: [0-9]*" "$B/logs/$t.log" | grep -o "[0-9]*$") runs," \
      "$(grep -o "cov: [0-9]* ft: [0-9]*" "$B/logs/$t.log" | tail -1)"
  else
    printf "%-16s FAIL  see %s\n" "$t" "$B/logs/$t.log"; tail -40 "$B/logs/$t.log"; exit 255
  fi'
