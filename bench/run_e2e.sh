#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# End-to-end timings: builds a Release tree, generates the workloads and times
# vexplot-convert (and ormelcut-tool --export-plt when it builds) on each one,
# printing wall seconds and peak resident memory. The single-path workloads
# (corners, zigzag) are there for their peak memory, which should grow with
# the output's pieces rather than hold whole copies of one huge path.
#
# Usage: bench/run_e2e.sh [--scale S] [--repeat N] [--check] [--no-build] [--convert BIN]
#   --scale S      workload size factor (default 1; 0.1 is the CI size)
#   --repeat N     run every case N times; the table shows the fastest run and
#                  the largest peak (default 1)
#   --check        also convert every SVG workload with the grid and the plain
#                  ordering and compare the device texts (bench_order_check);
#                  slow at scale 1, meant for --scale 0.1
#   --no-build     use the binaries already in the build folder
#   --convert BIN  time this vexplot-convert instead of the built one (to
#                  compare against an older build)
# BENCH_BUILD_DIR overrides the build folder (default: build-bench).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$root/build-bench}
scale=1
repeat=1
check=0
do_build=1
convert=""
while [ $# -gt 0 ]; do
  case "$1" in
    --scale) scale=${2:?--scale needs a value}; shift 2 ;;
    --repeat) repeat=${2:?--repeat needs a value}; shift 2 ;;
    --check) check=1; shift ;;
    --no-build) do_build=0; shift ;;
    --convert) convert=${2:?--convert needs a value}; shift 2 ;;
    -h|--help) sed -n '3,18p' "$0"; exit 0 ;;
    *) echo "run_e2e.sh: unknown argument $1" >&2; exit 2 ;;
  esac
done

if [ ! -x /usr/bin/time ]; then
  bash "$root/scripts/install-deps.sh" bench
fi

if [ "$do_build" = 1 ]; then
  cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DORMEL_BUILD_BENCH=ON \
        -DORMEL_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" --target vexplot-convert bench_engine_stages bench_order_check bench_stage_profile \
        -j "${ORMEL_JOBS:-2}" >/dev/null
  # The host tool may not be buildable in every tree; its rows are then skipped.
  cmake --build "$build" --target ormelcut_tool bench_host_document -j "${ORMEL_JOBS:-2}" >/dev/null 2>&1 ||
    echo "note: ormelcut-tool did not build; its rows are skipped" >&2
  cmake --build "$build" --target bench_window_rebuild -j "${ORMEL_JOBS:-2}" >/dev/null 2>&1 ||
    echo "note: the window did not build; the rebuild row is skipped" >&2
fi
convert=${convert:-$build/tools/vexplot-convert}
tool=$build/app/ormelcut-tool
[ -x "$convert" ] || { echo "run_e2e.sh: no vexplot-convert at $convert" >&2; exit 1; }

workloads=$build/workloads-$scale
stamp=$workloads/.generator
gen_sum=$(cksum <"$root/bench/gen_workloads.py")
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$gen_sum" ]; then
  echo "generating workloads (scale $scale) in $workloads" >&2
  rm -rf "$workloads"
  python3 "$root/bench/gen_workloads.py" "$workloads" --scale "$scale"
  echo "$gen_sum" >"$stamp"
fi

out=$(mktemp -d "${TMPDIR:-/tmp}/ormel-e2e.XXXXXX")
trap 'rm -rf "$out"' EXIT
printf '{"use_lead_in_out": true}\n' >"$out/leads.json"

# Runs the command `repeat` times; prints "<fastest wall s> <its CPU s> <largest
# peak MB>" or "failed" when any run fails. CPU time (user + system) is shown
# beside the wall time because the machine may be shared with other work.
measure() {
  local best="" cpu="" peak=0 t u s m
  for _ in $(seq "$repeat"); do
    if ! /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$@" >/dev/null 2>"$out/err"; then
      echo "failed"; return
    fi
    read -r t u s m <"$out/time"
    if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
      best=$t
      cpu=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
    fi
    [ "$m" -gt "$peak" ] && peak=$m
  done
  awk -v t="$best" -v c="$cpu" -v m="$peak" 'BEGIN { printf "%.2f %s %.1f\n", t, c, m / 1024 }'
}

row() {  # name, measure output
  local name=$1; shift
  if [ "$1" = failed ]; then
    printf '%-40s %9s %9s %9s\n' "$name" "failed" "-" "-"
  else
    printf '%-40s %9s %9s %9s\n' "$name" "$1" "$2" "$3"
  fi
}

echo
echo "scale $scale, fastest of $repeat run(s), $(nproc) CPU(s)"
printf '%-40s %9s %9s %9s\n' "workload" "seconds" "cpu s" "peak MB"
printf '%-40s %9s %9s %9s\n' "--------" "-------" "-----" "-------"
for w in sign stickers stress huge; do
  svg=$workloads/$w.svg
  [ -f "$svg" ] || continue
  # shellcheck disable=SC2046
  row "vexplot-convert $w" $(measure "$convert" "$svg" --format 2 -o "$out/out.plt")
  # shellcheck disable=SC2046
  row "vexplot-convert $w (leads)" $(measure "$convert" "$svg" --config "$out/leads.json" --format 2 -o "$out/out.plt")
done
for w in corners zigzag; do
  svg=$workloads/$w.svg
  [ -f "$svg" ] || continue
  # shellcheck disable=SC2046
  row "vexplot-convert $w (one path)" $(measure "$convert" "$svg" --format 2 -o "$out/out.plt")
done
if [ -x "$tool" ]; then
  for w in sign stickers stress huge scan; do
    job=$workloads/$w.cutjob.json
    [ -f "$job" ] || continue
    # shellcheck disable=SC2046
    row "ormelcut-tool --export-plt $w" $(measure "$tool" --job "$job" --export-plt "$out/out.plt")
  done
  # The export against one engine run on the very document and configuration
  # the host hands the engine; the two texts must be identical.
  hostdoc=$build/bench/bench_host_document
  if [ -x "$hostdoc" ]; then
    echo
    printf '%-40s %9s %9s %9s\n' "export / one engine pass" "export s" "engine s" "ratio"
    for w in sign stickers stress huge; do
      job=$workloads/$w.cutjob.json
      [ -f "$job" ] || continue
      "$hostdoc" "$job" "$out/no-plugin-config.json" "$out/doc.svg" "$out/doc.json"
      read -r te _ _ < <(measure "$tool" --job "$job" --export-plt "$out/export.plt")
      read -r tc _ _ < <(measure "$convert" "$out/doc.svg" --config "$out/doc.json" --format 3 -o "$out/engine.plt")
      same=identical
      cmp -s "$out/export.plt" "$out/engine.plt" || same=DIFFERENT
      printf '%-40s %9s %9s %9s %s\n' "$w" "$te" "$tc" \
        "$(awk -v a="$te" -v b="$tc" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" "$same"
    done
  fi
  rebuild=$build/bench/bench_window_rebuild
  if [ -x "$rebuild" ] && [ -f "$workloads/stress.cutjob.json" ]; then
    echo
    echo "window rebuild after a settings change, stress (fastest / median ms of $((repeat + 2))):"
    "$rebuild" "$workloads/stress.cutjob.json" "$out/no-plugin-config.json" $((repeat + 2))
  fi
else
  echo "(ormelcut-tool not found at $tool: host rows skipped)"
fi

if [ "$check" = 1 ]; then
  echo
  echo "grid against plain ordering (device texts compared byte for byte):"
  svgs=()
  for w in sign stickers stress huge; do [ -f "$workloads/$w.svg" ] && svgs+=("$workloads/$w.svg"); done
  "$build/bench/bench_order_check" "${svgs[@]}"
fi
