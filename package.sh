#!/usr/bin/env bash
# Builds the Release Debian package vellumbrix-book_<version>_<arch>.deb into this folder and
# checks it (lintian, AppStream, the programs run from the unpacked package).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

./scripts/ensure-packages.sh

# Debian's own compiler and linker flags (hardening), as a package built by dpkg would have.
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
eval "$(dpkg-buildflags --export=sh)"
# CMake reads no CPPFLAGS.
export CXXFLAGS="$CPPFLAGS $CXXFLAGS"

cmake -S . -B build/package -G Ninja -DCMAKE_BUILD_TYPE=Release -DVB_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr -DVB_SOURCE_DATA=OFF
cmake --build build/package -j2
(cd build/package && cpack)

version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' build/package/CPackConfig.cmake)"
debs=(build/package/vellumbrix-book_"$version"_*.deb)
cp "${debs[0]}" .
deb="$(basename "${debs[0]}")"
./scripts/check-package.sh --lintian "$deb" "$version"
echo "Built $deb; install it with: sudo apt install ./$deb"
