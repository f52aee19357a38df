#!/usr/bin/env bash
# Measures speed and memory with a large generated collection: ./bench.sh [--books N] [--runs R]
set -euo pipefail
cd "$(dirname "$0")"

books=100000
runs=5
while [ $# -gt 0 ]; do
    case "$1" in
        --books) books="$2"; shift 2 ;;
        --runs) runs="$2"; shift 2 ;;
        *) echo "Usage: ./bench.sh [--books N] [--runs R]" >&2; exit 2 ;;
    esac
done

scripts/ensure-packages.sh
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DVB_BUILD_TESTS=OFF -DVB_BUILD_BENCH=ON >/dev/null
cmake --build build/bench -j2 --target vb-bench vb-bench-window vb-bench-print vb-bench-export vb-bench-memory vellumbrix-book-cli >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A user's locale, so that sorting goes through the real collation rules (the C locale compares
# plainly and would flatter the figures).
export LANG=en_US.UTF-8 QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
build/bench/cli/vellumbrix-book-cli generate --books "$books" --seed 20261213 --sections-every 25 "$work/bench.vlb"
build/bench/cli/vellumbrix-book-cli generate --books 10000 --seed 20261213 --sections-every 25 "$work/list.vlb"
build/bench/cli/vellumbrix-book-cli generate --books "$books" --seed 20261214 --sections-every 25 "$work/other.vlb"
build/bench/bench/vb-bench --file "$work/bench.vlb" --list-file "$work/list.vlb" --merge-file "$work/other.vlb" \
    --runs "$runs"
build/bench/bench/vb-bench-window --file "$work/bench.vlb" --runs "$runs"
build/bench/bench/vb-bench-print --file "$work/list.vlb" --runs "$runs"
build/bench/bench/vb-bench-export --file "$work/bench.vlb" --runs "$runs"
build/bench/bench/vb-bench --file "$work/bench.vlb" --memory
build/bench/bench/vb-bench-memory --cli build/bench/cli/vellumbrix-book-cli --export build/bench/bench/vb-bench-export \
    --file "$work/bench.vlb"
