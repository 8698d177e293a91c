#!/bin/sh
# Configures and builds into build/ (or the directory given as $BUILD_DIR):
# everything, the tests and benchmarks included. Extra arguments go to cmake.
set -e
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESNOKAT_TESTS=ON "$@"
cmake --build "$BUILD_DIR" -j "$(nproc)"
