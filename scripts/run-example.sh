#!/usr/bin/env bash
# Converts a shipped example with the engine's command-line tool.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh" "$build" >/dev/null
mkdir -p "$root/out"
out="$root/out/sign.plt"
"$build/tools/vexplot-convert" "$root/examples/sign.svg" --format 2 -o "$out"
echo "Wrote $out ($(wc -c <"$out") bytes):"
head -c 400 "$out"; echo
