#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ThreadSanitizer run of the threaded code: the send channels, the send
# controller and the engine pipeline. Only their test targets are built, so the
# run fits beside the normal and sanitizer builds in CI.
# Usage: scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
tests=(comm/test_comm_channels comm/test_comm_send engine/test_engine_ffi)
ORMEL_TSAN=1 ORMEL_TARGETS="${tests[*]##*/}" bash "$root/scripts/build.sh" "$build"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
for t in "${tests[@]}"; do
  echo "== $t"
  "$build/tests/$t"
done
