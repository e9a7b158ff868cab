#!/usr/bin/env bash
# Builds the Debian package: a Release build for prefix /usr (test suites left
# out) and cpack -G DEB. The .deb goes to out/ and its path is printed last.
# Usage: scripts/package.sh [BUILD_DIR] [extra cmake args...]   (default build-deb)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
shift || true
ORMEL_BUILD_TYPE=Release bash "$root/scripts/build.sh" "$build" \
  -DCMAKE_INSTALL_PREFIX=/usr -DORMEL_BUILD_TESTS=OFF -DORMEL_DEBIAN_DOCS=ON "$@" >/dev/null
rm -f "$build"/deb/*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/deb" >/dev/null
debs=("$build"/deb/*.deb)
mkdir -p "$root/out"
cp "${debs[0]}" "$root/out/"
echo "$root/out/$(basename "${debs[0]}")"
