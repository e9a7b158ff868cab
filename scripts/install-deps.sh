#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages a purpose needs, skipping what is installed
# already. Runs apt-get update at most once.
# Usage: scripts/install-deps.sh [PURPOSE...]   (default: build)
#   build     compile and run the tool and the window (scripts/run-example.sh)
#   test      build + the test suites and their peers (scripts/test.sh)
#   package   build + the Debian package and its checks (scripts/install-test.sh)
#   clang     clang-14 with its sanitizer and libFuzzer runtimes (sanitizer, fuzz builds)
#   bench     build + Google Benchmark and the bench scripts' tools
#   inkscape  Inkscape, for the extension's test run from its menu (CI installs it)
# ORMEL_EXTRA_PACKAGES adds further packages.
set -euo pipefail

build=(build-essential cmake ninja-build git pkg-config ccache lld
       libpugixml-dev nlohmann-json3-dev libpolyclipping-dev
       qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-wqy-microhei)
packages=()
[ $# -gt 0 ] || set -- build
for purpose in "$@"; do
  case "$purpose" in
    build) packages+=("${build[@]}") ;;
    test) packages+=("${build[@]}" libgtest-dev libgmock-dev python3 socat time xvfb xauth) ;;
    package) packages+=("${build[@]}" dpkg-dev file lintian) ;;
    clang) packages+=(clang-14 libclang-rt-14-dev) ;;
    bench) packages+=("${build[@]}" libbenchmark-dev time) ;;
    inkscape) packages+=(inkscape xvfb xauth) ;;
    *) echo "install-deps: unknown purpose '$purpose' (build, test, package, clang, bench, inkscape)" >&2; exit 2 ;;
  esac
done
if [ -n "${ORMEL_EXTRA_PACKAGES:-}" ]; then
  # shellcheck disable=SC2206
  packages+=(${ORMEL_EXTRA_PACKAGES})
fi

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
