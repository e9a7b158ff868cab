#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian package: a Release build for prefix /usr (test suites left
# out) and cpack -G DEB, hardened as Debian builds its packages. The .deb goes
# to out/ and its path is printed last.
# Usage: scripts/package.sh [BUILD_DIR] [extra cmake args...]   (default build-deb)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-deb}
shift || true
harden_cc="-D_FORTIFY_SOURCE=2 -fstack-protector-strong"
harden_ld="-Wl,-z,relro -Wl,-z,now"
ORMEL_BUILD_TYPE=Release bash "$root/scripts/build.sh" "$build" \
  -DCMAKE_INSTALL_PREFIX=/usr -DORMEL_BUILD_TESTS=OFF -DORMEL_DEBIAN_DOCS=ON \
  -DCMAKE_C_FLAGS="$harden_cc" -DCMAKE_CXX_FLAGS="$harden_cc" \
  -DCMAKE_EXE_LINKER_FLAGS="$harden_ld" -DCMAKE_SHARED_LINKER_FLAGS="$harden_ld" "$@" >/dev/null
rm -f "$build"/deb/*.deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$build/deb" >/dev/null
debs=("$build"/deb/*.deb)
mkdir -p "$root/out"
cp "${debs[0]}" "$root/out/"
echo "$root/out/$(basename "${debs[0]}")"
