#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lists every tracked source file (C/C++, CMake, shell, Python) whose first
# three lines carry no SPDX licence line; exits 1 when there is one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
missing=0
while IFS= read -r f; do
  case "$f" in
    tests/fixtures/*|fuzz/corpus/*) continue ;;
    *.c|*.h|*.cpp|*.hpp|*.py|*.sh|*.cmake|*CMakeLists.txt|.ci/run) ;;
    *) continue ;;
  esac
  if ! head -n 3 "$f" | grep -q "SPDX-License-Identifier: MIT"; then
    echo "no SPDX licence line: $f"
    missing=1
  fi
done < <(git ls-files)
exit "$missing"
