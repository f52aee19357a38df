#!/usr/bin/env bash
# Builds the package from a build tree into a temporary folder and checks it.
# Usage: test-package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build="$1" source="$2" version="$3"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$work" > "$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    exit 1
}
deb=("$work"/vellumbrix-book_"$version"_*.deb)
[[ -f ${deb[0]} ]] || { echo "no package vellumbrix-book_${version}_*.deb in $(ls "$work")" >&2; exit 1; }
"$source/scripts/check-package.sh" --lintian "${deb[0]}" "$version"
