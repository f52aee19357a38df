#!/usr/bin/env bash
# Builds the Release configuration and starts the program.
# Usage: ./run.sh [collection file]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./scripts/ensure-packages.sh

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVB_BUILD_TESTS=OFF
cmake --build build/release -j2

if [[ -x build/release/app/vellumbrix-book ]]; then
    exec build/release/app/vellumbrix-book "$@"
fi

if [[ $# -lt 1 ]]; then
    echo "Usage: $0 [collection file]"
    echo "The windowed program is not built yet; with a file the command-line tool shows its summary."
    exit 0
fi
exec build/release/cli/vellumbrix-book-cli info "$1"
