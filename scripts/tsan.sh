#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# ThreadSanitizer run of the threaded code: the send channels, the send
# controller and the engine pipeline. Only their test targets are built, so the
# run fits beside the normal and sanitizer builds in CI. The engine suite runs
# in two shards; the suites and shards run one a core.
# Usage: scripts/tsan.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-tsan}
tests=(comm/test_comm_channels comm/test_comm_send engine/test_engine_ffi)
ORMEL_TSAN=1 ORMEL_TARGETS="${tests[*]##*/}" bash "$root/scripts/build.sh" "$build"
export TSAN_OPTIONS=${TSAN_OPTIONS:-halt_on_error=1:second_deadlock_stack=1}
logs=$build/tsan-logs
rm -rf "$logs"
mkdir -p "$logs"

# run NAME SHARDS INDEX: one suite (or one shard of it), its output in a log.
run() {
  local name=$1 shards=$2 index=$3 log status=0
  log=$logs/${name##*/}.$index.log
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$index "$build/tests/$name" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log"
    echo "== $name (shard $index of $shards) FAILED (exit $status)" >&2
    return 1
  fi
  echo "== $name (shard $index of $shards): $(grep -E '^\[  PASSED  \]' "$log")"
}
# shellcheck source=lib/parallel.sh
. "$root/scripts/lib/parallel.sh"
run_parallel "${ORMEL_JOBS:-$(nproc)}" run "comm/test_comm_channels 1 0" "comm/test_comm_send 1 0" \
  "engine/test_engine_ffi 2 0" "engine/test_engine_ffi 2 1"
