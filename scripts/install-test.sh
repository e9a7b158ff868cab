#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Checks what `cmake --install` and the Debian package give a user and an
# integrator:
#   - BUILD_DIR installed into a temporary DESTDIR with prefix /usr;
#   - libvexplot exports the C interface only and carries its SONAME;
#   - a C program built against the installed engine with pkg-config alone,
#     and a CMake project with find_package(vexplot), both run;
#   - the installed ormelcut-tool converts every installed example job into the
#     same .plt as the build tree's tool;
#   - scripts/package.sh builds the .deb, lintian reports no error, and the
#     package's files pass the same checks.
# Usage: scripts/install-test.sh [BUILD_DIR]   (default build; built already,
# e.g. by scripts/test.sh). The package is made from the same build
# (ORMEL_PACKAGE_BUILD names another folder); ORMEL_SKIP_PACKAGE=1 leaves it out.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install-test: FAILED: $*" >&2; exit 1; }
step() { echo "install-test: $*"; }

bash "$root/scripts/install-deps.sh" package
cmake --build "$build" -j "${ORMEL_JOBS:-$(nproc)}" >/dev/null

# The tools run with a clean user state of their own.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config TMPDIR=$work/tmp
unset XDG_RUNTIME_DIR
mkdir -p "$HOME" "$TMPDIR"

# check_tree DIR: the checks of an installed tree with prefix DIR/usr.
check_tree() {
  local tree=$1 f family pc libdir lib others flags count=0 job name
  for f in usr/bin/ormelcut-tool usr/bin/vexplot-convert usr/include/vexplot.h \
           usr/share/applications/ormelcut.desktop usr/share/mime/packages/ormelcut.xml \
           usr/share/icons/hicolor/scalable/apps/ormelcut.svg usr/share/icons/hicolor/48x48/apps/ormelcut.png \
           usr/share/man/man1/ormelcut-tool.1.gz usr/share/man/man1/vexplot-convert.1.gz \
           usr/share/doc/ormelcut/copyright usr/share/ormelcut/examples/jobs/sign.cutjob.json; do
    [ -e "$tree/$f" ] || fail "$f was not installed"
  done
  for family in "$root"/examples/plugin_config/*/; do
    family=$(basename "$family")
    [ -f "$tree/usr/share/ormelcut/profiles/$family/plugin_config.json" ] || fail "profile $family was not installed"
  done
  pc=$(find "$tree/usr" -name vexplot.pc -path '*/pkgconfig/*')
  [ -n "$pc" ] || fail "no vexplot.pc installed"
  libdir=$(dirname "$(dirname "$pc")")
  step "$(find "$tree" -type f | wc -l) files installed"

  # The library: its SONAME, and nothing exported but vexplot_* functions.
  lib=$(readlink -f "$libdir/libvexplot.so")
  readelf -d "$lib" | grep -q 'SONAME.*\[libvexplot\.so\.[0-9]*\]' || fail "libvexplot has no SONAME"
  others=$(nm -D --defined-only "$lib" | awk '{print $3}' | grep -v '^vexplot_' || true)
  [ -z "$others" ] || fail "libvexplot exports more than the C interface: $(echo "$others" | head -5)"
  step "$(basename "$lib") exports $(nm -D --defined-only "$lib" | wc -l) vexplot_* symbols only"

  # pkg-config alone: no other .pc file in sight, the tree as sysroot.
  flags=$(PKG_CONFIG_LIBDIR="$(dirname "$pc")" PKG_CONFIG_PATH= PKG_CONFIG_SYSROOT_DIR="$tree" \
          pkg-config --cflags --libs vexplot)
  # shellcheck disable=SC2086
  cc -std=c99 -Wall -Wextra -Wpedantic -Werror "$root/tests/install/use_vexplot.c" $flags -o "$work/use_vexplot"
  LD_LIBRARY_PATH=$libdir "$work/use_vexplot" >/dev/null || fail "use_vexplot (pkg-config build) failed"
  step "C program built with 'pkg-config --cflags --libs vexplot' runs"

  # The installed tool against the build tree's.
  for job in "$tree"/usr/share/ormelcut/examples/jobs/*.cutjob.json; do
    name=$(basename "$job" .cutjob.json)
    "$tree/usr/bin/ormelcut-tool" --job "$job" --export-plt "$work/$name.installed.plt" ||
      fail "installed ormelcut-tool could not convert $name"
    "$build/app/ormelcut-tool" --job "$job" --export-plt "$work/$name.build.plt" ||
      fail "build-tree ormelcut-tool could not convert $name"
    cmp -s "$work/$name.installed.plt" "$work/$name.build.plt" ||
      fail "installed and build-tree ormelcut-tool differ on $name"
    count=$((count + 1))
  done
  [ "$count" -gt 0 ] || fail "no example jobs installed"
  step "installed ormelcut-tool converts $count example jobs as the build tree's does"
}

dest=$work/dest
DESTDIR=$dest cmake --install "$build" --prefix /usr >/dev/null
step "cmake --install $(basename "$build") into a DESTDIR"
check_tree "$dest"
cmake -S "$root/tests/install" -B "$work/cmake-use" -G Ninja -DCMAKE_PREFIX_PATH="$dest/usr" >/dev/null
cmake --build "$work/cmake-use" >/dev/null
libdir=$(dirname "$(find "$dest/usr" -name 'libvexplot.so.*' -type f)")
LD_LIBRARY_PATH=$libdir "$work/cmake-use/use_vexplot" >/dev/null || fail "use_vexplot (find_package build) failed"
step "C program built with find_package(vexplot) runs"

if [ "${ORMEL_SKIP_PACKAGE:-0}" = "1" ]; then
  exit 0
fi
deb=$(bash "$root/scripts/package.sh" "${ORMEL_PACKAGE_BUILD:-$build}" | tail -n 1)
lintian --tag-display-limit 0 "$deb" >"$work/lintian.txt" 2>&1 || true
if grep -q '^E: ' "$work/lintian.txt"; then
  cat "$work/lintian.txt" >&2
  fail "lintian reports errors on $(basename "$deb")"
fi
step "$(basename "$deb"): lintian reports no error, $(grep -c '^W: ' "$work/lintian.txt" || true) warnings:"
grep '^W: ' "$work/lintian.txt" || true
dpkg-deb -x "$deb" "$work/deb"
check_tree "$work/deb"
