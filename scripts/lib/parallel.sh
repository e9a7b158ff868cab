# SPDX-License-Identifier: MIT
# Sourced by scripts that run independent jobs one a core.
# run_parallel AT_ONCE FUNCTION JOB...: calls FUNCTION with each JOB's words as
# its arguments, at most AT_ONCE at a time; after a failure no further job is
# started. Returns 1 when any job failed.
run_parallel() {
  local at_once=$1 fn=$2 failed=0 running=0 job
  shift 2
  for job in "$@"; do
    if [ "$running" -ge "$at_once" ]; then
      wait -n || failed=1
      running=$((running - 1))
    fi
    [ "$failed" = 0 ] || break
    # shellcheck disable=SC2086
    "$fn" $job &
    running=$((running + 1))
  done
  while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
  done
  return "$failed"
}
