#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Byte-for-byte comparison of two vexplot-convert builds: every workload of a
# folder, every output format and every configuration in bench/configs.
# Usage: bench/compare_builds.sh OLD_BIN NEW_BIN WORKLOAD_DIR [FORMATS]
#   FORMATS defaults to "0 1 2 3 4 5".
# Prints one line per difference and exits 1 when any text differs.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
old=${1:?old binary}; new=${2:?new binary}; dir=${3:?workload folder}
formats=${4:-0 1 2 3 4 5}
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
same=0; differ=0
for svg in "$dir"/*.svg; do
  for cfg in "$here"/configs/*.json; do
    for f in $formats; do
      "$old" "$svg" --config "$cfg" --format "$f" -o "$tmp/a" 2>"$tmp/ea"; ra=$?
      "$new" "$svg" --config "$cfg" --format "$f" -o "$tmp/b" 2>"$tmp/eb"; rb=$?
      if [ $ra -ne $rb ] || ! cmp -s "$tmp/a" "$tmp/b" || ! cmp -s "$tmp/ea" "$tmp/eb"; then
        echo "DIFFERS: $(basename "$svg") $(basename "$cfg") format $f (exit $ra/$rb)"
        differ=$((differ + 1))
      else
        same=$((same + 1))
      fi
      rm -f "$tmp/a" "$tmp/b"
    done
  done
done
echo "identical: $same, different: $differ"
[ $differ -eq 0 ]
