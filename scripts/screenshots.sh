#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Pictures of the main window on examples/jobs/sign.cutjob.json, in Chinese,
# English and Portuguese, with the preview animation half way: at 1280x720,
# at 2x scale (what --ui-dpi 192 sets) and at the window's minimum size; once
# with the offscreen platform and once on a virtual X display (xvfb-run, xcb).
# PNGs go to out/screenshots/ (not committed). The pictures of the status bar
# after a cut cut to a cutter of the tool's own on 127.0.0.1.
# BUILD_DIR overrides the build folder (default: build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
out="$root/out/screenshots"
job="$root/examples/jobs/sign.cutjob.json"
config="$root/examples/plugin_config/brevan/plugin_config.json"

ORMEL_TARGETS=window-screenshots bash "$root/scripts/build.sh" "$build" >/dev/null
bash "$root/scripts/install-deps.sh" test  # Xvfb
tool="$build/tools/window-screenshots"
mkdir -p "$out"

shoot() {  # platform scale name lang [extra args...]
  local platform=$1 scale=$2 name=$3 lang=$4
  shift 4
  local file="$out/$platform-$name.png"
  # The 2x window is 2560x1440 device pixels: the virtual screen holds it.
  local screen="1600x900x24"
  [ "$scale" = 2 ] && screen="2600x1500x24"
  if [ "$platform" = xcb ]; then
    QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 $screen" \
      "$tool" --job "$job" --plugin-config "$config" --lang "$lang" --out "$file" "$@"
  else
    QT_QPA_PLATFORM=offscreen QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=$scale \
      "$tool" --job "$job" --plugin-config "$config" --lang "$lang" --out "$file" "$@"
  fi
}

for platform in offscreen xcb; do
  for lang in zh en pt; do
    shoot "$platform" 1 "$lang" "$lang"
    shoot "$platform" 2 "$lang-2x" "$lang"
    shoot "$platform" 1 "$lang-min" "$lang" --size min
  done
done
# The denser tabs where the texts are longest, and the colour tab.
shoot offscreen 1 pt-tools-min pt --size min --tab 1
shoot offscreen 2 pt-tools-2x pt --tab 1
shoot offscreen 1 pt-colors pt --tab 2 --job "$root/examples/jobs/colors.cutjob.json"
shoot offscreen 1 en-colors en --tab 2 --job "$root/examples/jobs/colors.cutjob.json"
# The production tab in every language, at the minimum size and at 2x.
for lang in zh en pt; do
  shoot offscreen 1 "$lang-production" "$lang" --tab 3
  shoot offscreen 1 "$lang-production-min" "$lang" --size min --tab 3
done
shoot offscreen 2 pt-production-2x pt --tab 3
# Drawings opened with --svg: the sticker sheet's colour rows, and a drawing
# whose text the status line says was skipped.
shoot offscreen 1 en-svg en --svg "$root/examples/svg/sticker-sheet.svg"
shoot offscreen 1 zh-svg-colors zh --tab 2 --svg "$root/examples/svg/sticker-sheet.svg"
shoot offscreen 1 pt-svg-skipped pt --svg "$root/tests/fixtures/svg_drawings/editor_layers.svg"
# The status bar after a cut that was sent, cancelled and cut off by the
# cutter (small, paced packets, so the cancel and the reset come while the
# job is sent).
paced="$out/brevan-paced.json"
sed -e 's/"interPacketDelayMs": *[0-9]*/"interPacketDelayMs": 300/' -e 's/"maxPacketSize": *[0-9]*/"maxPacketSize": 256/' \
  "$config" >"$paced"
for lang in zh en pt; do
  shoot offscreen 1 "$lang-cut-sent" "$lang" --tab 1 --cut sent
  shoot offscreen 1 "$lang-cut-cancelled" "$lang" --tab 1 --cut cancelled --plugin-config "$paced"
  shoot offscreen 1 "$lang-cut-failed" "$lang" --tab 1 --cut failed --plugin-config "$paced"
done
# A window narrower than 1280: no room for the progress bar.
shoot offscreen 1 en-narrow en --size 1100x600
