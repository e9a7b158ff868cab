#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Converts a shipped example cut job with ormelcut-tool, without a window.
# Usage: scripts/run-example.sh [JOB.json|DRAWING.svg] [FAMILY]
#   JOB     a cut job, or an SVG drawing (read with --svg) (default:
#           examples/jobs/sign.cutjob.json, then, as a second example, the
#           drawing examples/svg/shop-sign.svg)
#   FAMILY  brevan | dastrin | pellori | toleno (default: brevan); picks the
#           plugin_config.json from examples/plugin_config/FAMILY/
# BUILD_DIR overrides the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
job=${1:-$root/examples/jobs/sign.cutjob.json}
family=${2:-brevan}
config="$root/examples/plugin_config/$family/plugin_config.json"
if [ ! -f "$job" ]; then echo "No such cut job: $job" >&2; exit 1; fi
if [ ! -f "$config" ]; then echo "No plugin configuration for family '$family' ($config)" >&2; exit 1; fi

# Only what building and running need: the test packages come with scripts/test.sh.
ORMEL_TARGETS=ormelcut_tool bash "$root/scripts/build.sh" "$build" >/dev/null

# The tool reads plugin_config.json beside its executable: give each family
# its own copy of the tool.
tooldir="$root/out/tool-$family"
mkdir -p "$tooldir"
cp "$build/app/ormelcut-tool" "$tooldir/ormelcut-tool"
cp "$config" "$tooldir/plugin_config.json"

convert() {  # INPUT: a cut job, or an SVG drawing by its name
  local input=$1 option=--job name
  case "$input" in *.svg|*.SVG) option=--svg ;; esac
  name=$(basename "$input" .json)
  name=${name%.cutjob}
  name=${name%.svg}
  out="$root/out/$name-$family.plt"
  "$tooldir/ormelcut-tool" "$option" "$input" --export-plt "$out"

  echo "Converted $input for the $family family."
  echo "Wrote $out ($(wc -c <"$out") bytes):"
  head -c 400 "$out"; echo
}

convert "$job"
if [ $# -eq 0 ]; then
  # The second example: a drawing whose paths the engine's reader turns into the job.
  drawing="$root/examples/svg/shop-sign.svg"
  if [ ! -f "$drawing" ]; then echo "No such drawing: $drawing" >&2; exit 1; fi
  convert "$drawing"
fi
# Where the tool keeps its logs: TMPDIR, else XDG_RUNTIME_DIR (absolute paths
# only), else a folder of this user's own in /tmp.
if [[ ${TMPDIR:-} == /* ]]; then
  logs=$TMPDIR/OrmelDesk
elif [[ ${XDG_RUNTIME_DIR:-} == /* ]]; then
  logs=$XDG_RUNTIME_DIR/OrmelDesk
else
  logs=/tmp/OrmelDesk-$(id -u)
fi
echo "Logs: $logs/ (tool.log and cut-tool-*.log)"
