#!/usr/bin/env bash
# Configures and builds. Usage: scripts/build.sh [BUILD_DIR] [extra cmake args...]
# ORMEL_SANITIZE=1 builds with AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
bash "$root/scripts/install-deps.sh"
args=(-G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORMEL_BUILD_TYPE:-RelWithDebInfo}")
if [ "${ORMEL_SANITIZE:-0}" = "1" ]; then
  args+=(-DORMEL_SANITIZE=ON)
fi
cmake "${args[@]}" "$@"
cmake --build "$build" -j "${ORMEL_JOBS:-$(nproc)}"
