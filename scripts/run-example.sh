#!/usr/bin/env bash
# Converts a shipped example cut job with ormelcut-tool, without a window.
# Usage: scripts/run-example.sh [JOB.json] [FAMILY]
#   JOB     a cut job (default: examples/jobs/sign.cutjob.json)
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

bash "$root/scripts/install-deps.sh" >/dev/null
cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORMEL_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target ormelcut_tool -j "${ORMEL_JOBS:-$(nproc)}" >/dev/null

# The tool reads plugin_config.json beside its executable: give each family
# its own copy of the tool.
tooldir="$root/out/tool-$family"
mkdir -p "$tooldir"
cp "$build/app/ormelcut-tool" "$tooldir/ormelcut-tool"
cp "$config" "$tooldir/plugin_config.json"

name=$(basename "$job" .json)
name=${name%.cutjob}
out="$root/out/$name-$family.plt"
"$tooldir/ormelcut-tool" --job "$job" --export-plt "$out"

echo "Converted $job for the $family family."
echo "Wrote $out ($(wc -c <"$out") bytes):"
head -c 400 "$out"; echo
echo "Logs: ${TMPDIR:-/tmp}/OrmelDesk/ (tool.log and cut-tool-*.log)"
