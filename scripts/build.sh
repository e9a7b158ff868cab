#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures and builds. Usage: scripts/build.sh [BUILD_DIR] [extra cmake args...]
# The default build is optimised (Release) and hardened as Debian builds its
# packages, so the tests run the code the package ships and scripts/package.sh
# can package the same folder without compiling again.
# ORMEL_SANITIZE=1: clang-14 with AddressSanitizer + UndefinedBehaviorSanitizer,
#   the libFuzzer targets built beside the tests from the same objects.
# ORMEL_TSAN=1: ThreadSanitizer.
# ORMEL_TARGETS="a b" builds only those targets; ORMEL_BUILD_TYPE sets the
# build type; ORMEL_JOBS the parallel jobs. ccache and lld are used when
# installed (scripts/install-deps.sh installs both).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
shift || true
purposes=(build)
[ "${ORMEL_SANITIZE:-0}" = "1" ] && purposes+=(clang)
bash "$root/scripts/install-deps.sh" "${purposes[@]}"
args=(-G Ninja -S "$root" -B "$build" -DCMAKE_BUILD_TYPE="${ORMEL_BUILD_TYPE:-Release}")
if [ "${ORMEL_SANITIZE:-0}" = "1" ]; then
  export CC=clang-14 CXX=clang++-14
  args+=(-DORMEL_BUILD_FUZZ=ON)
elif [ "${ORMEL_TSAN:-0}" = "1" ]; then
  args+=(-DORMEL_TSAN=ON)
else
  harden_cc="-D_FORTIFY_SOURCE=2 -fstack-protector-strong"
  harden_ld="-Wl,-z,relro -Wl,-z,now"
  args+=(-DCMAKE_C_FLAGS="$harden_cc" -DCMAKE_CXX_FLAGS="$harden_cc"
         -DCMAKE_EXE_LINKER_FLAGS="$harden_ld" -DCMAKE_SHARED_LINKER_FLAGS="$harden_ld")
fi
cmake "${args[@]}" "$@" >/dev/null
targets=()
for t in ${ORMEL_TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$build" -j "${ORMEL_JOBS:-$(nproc)}" "${targets[@]}"
