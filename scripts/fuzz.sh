#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the libFuzzer targets (the clang-14 ASan + UBSan build of
# scripts/build.sh, which the sanitizer test run shares) and runs each one for
# SECONDS, ORMEL_JOBS of them at a time (default: one a core). Stops at the
# first crash, leak, sanitizer report, time-out (one input over 1 s) or memory
# over 2 GiB, and exits non-zero with the input that did it.
# Usage: scripts/fuzz.sh SECONDS [TARGET...]   (default: every target built)
# BUILD_DIR overrides the build folder (default: build-asan); ORMEL_FUZZ_TIMEOUT
# the per-input limit in seconds (default 1; raise it only on a machine so busy
# that wall-clock time says nothing about the input); ORMEL_FUZZ_SEED fixes
# libFuzzer's seed so a run can be repeated (CI uses one). The seed corpora
# in fuzz/corpus/ are copied into BUILD_DIR/fuzz-work/ and grown there; the
# repository's files are never written.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-asan}

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]] || [ "$1" -lt 1 ]; then
  echo "Usage: $0 SECONDS [TARGET...]" >&2
  exit 2
fi
seconds=$1
shift

ORMEL_SANITIZE=1 ORMEL_TARGETS=ormel_fuzz bash "$root/scripts/build.sh" "$build"

if [ $# -gt 0 ]; then
  targets=("$@")
else
  mapfile -t targets < <(grep -v '^$' "$build/fuzz/targets.txt" || true)
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no targets were built (see $build/fuzz/targets.txt)" >&2
  exit 2
fi

# Longest input per target: room for realistic documents, small enough that
# the fuzzer spends its time on structure rather than on bulk.
max_len_for() {
  case "$1" in
    fuzz_svg_convert|fuzz_svg_paths|fuzz_cut_job) echo 16384 ;;
    fuzz_plugin_config|fuzz_preview_hpgl) echo 8192 ;;
    fuzz_config_convert) echo 2048 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

work=$build/fuzz-work

# run_target NAME: one target's run; its summary line goes to its folder.
run_target() {
  local t=$1 exe=$build/fuzz/$1 dir=$work/$1 status=0 runs rate rss cov
  mkdir -p "$dir/corpus" "$dir/artifacts"
  rm -f "$dir/summary"
  if [ -d "$root/fuzz/corpus/$t" ]; then
    cp -n "$root/fuzz/corpus/$t"/* "$dir/corpus/" 2>/dev/null || true
  fi
  local args=(-max_total_time="$seconds" -timeout="${ORMEL_FUZZ_TIMEOUT:-1}" -rss_limit_mb=2048 -malloc_limit_mb=2048
              -max_len="$(max_len_for "$t")" -print_final_stats=1 -artifact_prefix="$dir/artifacts/")
  if [ -n "${ORMEL_FUZZ_SEED:-}" ]; then
    args+=(-seed="$ORMEL_FUZZ_SEED")
  fi
  if [ -f "$root/fuzz/dict/$t.dict" ]; then
    args+=(-dict="$root/fuzz/dict/$t.dict")
  fi
  local log=$dir/last-run.log
  echo "fuzz: $t for ${seconds}s"
  "$exe" "${args[@]}" "$dir/corpus" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz: $t FAILED (exit $status); log $log; inputs in $dir/artifacts/:" >&2
    ls -l "$dir/artifacts/" >&2 || true
    return 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' "$log" | tail -n 1 || true)
  echo "$t: ${runs:-?} runs, ${rate:-?} exec/s, ${cov:-no coverage line}, peak ${rss:-?} MB" >"$dir/summary"
  echo "fuzz: $(cat "$dir/summary")"
}

for t in "${targets[@]}"; do
  if [ ! -x "$build/fuzz/$t" ]; then
    echo "fuzz: no target $t in $build/fuzz" >&2
    exit 2
  fi
done
# Each target is one process on one core: run as many at once as there are
# cores, each still for the full SECONDS.
# shellcheck source=lib/parallel.sh
. "$root/scripts/lib/parallel.sh"
run_parallel "${ORMEL_JOBS:-$(nproc)}" run_target "${targets[@]}" || exit 1

echo "fuzz: all ${#targets[@]} targets clean for ${seconds}s each"
for t in "${targets[@]}"; do
  echo "  $(cat "$work/$t/summary")"
done
