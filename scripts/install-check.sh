#!/usr/bin/env bash
# Installs the default build into a temporary prefix and uses it as a program outside the tree
# would: checks the installed libraries (SONAME, symlinks, no run-time search path), builds the
# C demo from a copy of its source once with pkg-config and once with find_package(Razadur),
# and runs both against the installed simulator, the second after the prefix has been moved.
# Reuses the default build (scripts/test.sh); builds only what the install needs when missing.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
source ./scripts/simulator.sh
sourceTree=$(pwd)
build="$sourceTree/build/default"
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target RAZADUR Corvalinx hostsim >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
pcFile=$(find "$prefix" -name razadur.pc)
libDir=$(dirname "$(dirname "$pcFile")")

Fail() { echo "install check: $*" >&2; exit 1; }

# Each library: the real file, the SONAME link and the development link, and in its dynamic
# section its SONAME and no search path at all (it finds libCorvalinx.so by its own folder).
for name in RAZADUR Corvalinx; do
  link="$libDir/lib$name.so"
  [ -L "$link" ] || Fail "$link is not a symlink"
  dynamic=$(readelf -d "$link")
  soname=$(sed -n 's/.*Library soname: \[\(.*\)\]/\1/p' <<<"$dynamic")
  [[ "$soname" == "lib$name.so."* ]] || Fail "lib$name.so has no versioned SONAME"
  [ -L "$libDir/$soname" ] || Fail "$soname is not a symlink"
  [ -f "$(readlink -f "$link")" ] || Fail "lib$name.so points to no file"
  ! grep -qE '\((RPATH|RUNPATH)\)' <<<"$dynamic" || Fail "lib$name.so has a search path"
  echo "lib$name.so -> $(readlink "$link") -> $(readlink "$libDir/$soname"), SONAME $soname"
  if [ "$name" = RAZADUR ]; then interface=${soname#libRAZADUR.so.}; fi
done
# The simulator finds libCorvalinx.so relative to itself.
simPath=$(readelf -d "$prefix/bin/hostsim" | grep -E '\((RPATH|RUNPATH)\)' || true)
[[ "$simPath" == *'[$ORIGIN/../'* ]] || Fail "hostsim has the search path: $simPath"
! grep -rqF "$sourceTree" <(readelf -d "$libDir"/lib*.so "$prefix/bin/hostsim") ||
  Fail "an installed program points into the source tree"
[ -f "$prefix/include/razadur.h" ] || Fail "razadur.h is not installed"

# A program of its own: the demo's source alone, built against the installed files.
app="$work/app"
mkdir "$app"
cp examples/demo_session.c "$app/"
cd "$app"
export PKG_CONFIG_PATH="$libDir/pkgconfig"
echo "pkg-config: razadur $(pkg-config --modversion razadur): $(pkg-config --cflags --libs razadur)"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror $(pkg-config --cflags razadur) demo_session.c -o demo_pkgconfig \
  $(pkg-config --libs razadur)
cat >CMakeLists.txt <<EOF
cmake_minimum_required(VERSION 3.20)
project(demo_session C)
find_package(Razadur $interface REQUIRED)
add_executable(demo_cmake demo_session.c)
target_link_libraries(demo_cmake PRIVATE Razadur::razadur)
EOF
cmake -S . -B cmake-build -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build cmake-build >/dev/null

simLog="$work/simulator.log"
StartSimulator "$prefix/bin/hostsim"
status=0
echo "=== demo built with find_package, run from $prefix"
cmake-build/demo_cmake "$hostPort" "$pricePort" demo "$work/" >"$work/run1.log" 2>&1 || { cat "$work/run1.log"; status=1; }
moved="$work/moved"
mv "$prefix" "$moved"
echo "=== demo built with pkg-config, run from $moved"
LD_LIBRARY_PATH="$moved/${libDir#"$prefix"/}" ./demo_pkgconfig "$hostPort" "$pricePort" demo "$work/" \
  >"$work/run2.log" 2>&1 || { cat "$work/run2.log"; status=1; }
StopSimulator "$simLog"
grep -q ", 2 logons" "$simLog" || { cat "$simLog"; Fail "the simulator did not see both logons"; }
[ "$status" -eq 0 ] || Fail "a demo session failed"
echo "install check passed"
