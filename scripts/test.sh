#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds everything and runs all tests through CTest.
# Usage: scripts/test.sh [BUILD_DIR]   (ORMEL_SANITIZE=1 for the sanitizer build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
bash "$root/scripts/install-deps.sh" test
bash "$root/scripts/build.sh" "$build"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ "${ORMEL_SANITIZE:-0}" = "1" ]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
ctest --test-dir "$build" --output-on-failure -j "${ORMEL_JOBS:-$(nproc)}" --timeout 300
