#!/usr/bin/env bash
# Sets up this machine for the tests and benchmarks too, builds everything and runs every
# test. Arguments go to ctest. CMAKE_BUILD_PARALLEL_LEVEL and CTEST_PARALLEL_LEVEL set the
# number of build jobs and of tests at once (default: one per processor).
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh --all
cmake -S . -B build -G Ninja -DBUILD_TESTING=ON
cmake --build build --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cd build
ctest --output-on-failure --parallel "${CTEST_PARALLEL_LEVEL:-$(nproc)}" "$@"
