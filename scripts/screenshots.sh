#!/usr/bin/env bash
# Pictures of the main window on examples/jobs/sign.cutjob.json at 1280x720, in
# English and Chinese, with the preview animation half way: once with the
# offscreen platform and once on a virtual X display (xvfb-run, xcb).
# PNGs go to out/screenshots/ (not committed). Nothing here presses Cut.
# BUILD_DIR overrides the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out="$root/out/screenshots"
job="$root/examples/jobs/sign.cutjob.json"
config="$root/examples/plugin_config/brevan/plugin_config.json"

cmake -G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORMEL_BUILD_TYPE:-RelWithDebInfo}" >/dev/null
cmake --build "$build" --target window-screenshots -j "${ORMEL_JOBS:-2}" >/dev/null
tool="$build/tools/window-screenshots"
mkdir -p "$out"

shoot() {  # platform lang [extra args...]
  local platform=$1 lang=$2
  shift 2
  local file="$out/$platform-$lang.png"
  if [ "$platform" = xcb ]; then
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1600x900x24" \
      "$tool" --job "$job" --plugin-config "$config" --lang "$lang" --out "$file" "$@"
  else
    QT_QPA_PLATFORM=offscreen "$tool" --job "$job" --plugin-config "$config" --lang "$lang" --out "$file" "$@"
  fi
}

for platform in offscreen xcb; do
  for lang in en zh; do
    shoot "$platform" "$lang"
  done
done
# The colour tab and a narrow window (no room for the progress bar).
shoot offscreen en-colors --tab 2 --job "$root/examples/jobs/colors.cutjob.json"
shoot offscreen en-narrow --size 1000x600
