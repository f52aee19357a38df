#!/usr/bin/env bash
# Builds the Debug configuration with sanitizers and runs every test.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./scripts/ensure-packages.sh

cmake -S . -B build/test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVB_SANITIZE=ON
cmake --build build/test -j2

export QT_QPA_PLATFORM=offscreen
# Leak detection works in this environment (checked with a deliberate leak), so it stays on.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
ctest --test-dir build/test --output-on-failure -j2
