#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds. Usage: scripts/build.sh [BUILD_DIR] [extra cmake args...]
# ORMEL_SANITIZE=1 builds with AddressSanitizer + UndefinedBehaviorSanitizer,
# ORMEL_TSAN=1 with ThreadSanitizer. ORMEL_TARGETS="a b" builds only those targets.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
bash "$root/scripts/install-deps.sh"
args=(-G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORMEL_BUILD_TYPE:-RelWithDebInfo}")
if [ "${ORMEL_SANITIZE:-0}" = "1" ]; then
  args+=(-DORMEL_SANITIZE=ON)
fi
if [ "${ORMEL_TSAN:-0}" = "1" ]; then
  args+=(-DORMEL_TSAN=ON)
fi
cmake "${args[@]}" "$@"
targets=()
for t in ${ORMEL_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "${ORMEL_JOBS:-$(nproc)}" "${targets[@]}"
