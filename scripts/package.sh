#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package with cpack -G DEB from the default (Release,
# hardened) build, configured for prefix /usr. Given the folder of a build
# made by scripts/build.sh (e.g. the one scripts/test.sh tested), it packages
# that build without compiling again; a new folder gets a build without the
# test suites. The .deb goes to out/ and its path is printed last.
# Usage: scripts/package.sh [BUILD_DIR] [extra cmake args...]   (default build-deb)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
shift || true
bash "$root/scripts/install-deps.sh" package
extra=(-DCMAKE_INSTALL_PREFIX=/usr -DORMEL_DEBIAN_DOCS=ON)
[ -f "$build/CMakeCache.txt" ] || extra+=(-DORMEL_BUILD_TESTS=OFF)
ORMEL_SANITIZE=0 ORMEL_TSAN=0 ORMEL_TARGETS= bash "$root/scripts/build.sh" "$build" "${extra[@]}" "$@" >/dev/null
rm -f "$build"/deb/*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/deb" >/dev/null
debs=("$build"/deb/*.deb)
mkdir -p "$root/out"
cp "${debs[0]}" "$root/out/"
echo "$root/out/$(basename "${debs[0]}")"
