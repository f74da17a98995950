#!/usr/bin/env bash
# Builds everything and runs every test: a plain build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
fuzz_seconds=${TAMBRILO_FUZZ_SECONDS:-60}

passed=0
# Runs ctest on one build tree and adds its count to the total.
run_ctest() {
  local log
  log=$(mktemp)
  ctest --test-dir "$1" --output-on-failure -j "$jobs" 2>&1 | tee "$log"
  local n
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$log" | tail -n 1)
  rm -f "$log"
  [ -n "$n" ] || { echo "tests failed in $1" >&2; exit 1; }
  passed=$((passed + n))
}

echo "== plain build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$jobs"
run_ctest build

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DTAMBRILO_SANITIZE=ON >/dev/null
cmake --build build-san -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build-san
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== the programs alone, without the test tools (BUILD_TESTING=OFF, no GoogleTest, pkg-config or X11)"
rm -rf build-notest
cmake -S . -B build-notest -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON >/dev/null
cmake --build build-notest -j "$jobs" >/dev/null
for program in tambrilo doscmd rol2cmf capson capsoff; do
  "build-notest/$program" --version | grep -qx "$program [0-9.]*" || { echo "build-notest/$program: no version" >&2; exit 1; }
done
passed=$((passed + 1))

echo "== the Debian package: built, checked by lintian, unpacked and run"
cmake -S . -B build-deb -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build build-deb -j "$jobs" >/dev/null
rm -f build-deb/*.deb
(cd build-deb && cpack -G DEB >/dev/null)
deb=$(ls build-deb/*.deb)
lintian --fail-on error "$deb"
debroot=$(mktemp -d)
dpkg -x "$deb" "$debroot"
[ -f "$debroot/usr/share/doc/tambrilo/copyright" ] || { echo "$deb has no copyright file" >&2; exit 1; }
version=$(sed -n 's/^project(tambrilo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
(cd tests/install && INSTALLED_ROOT="$debroot/usr" VERSION="$version" python3 -m unittest -v test_installed.py)
rm -rf "$debroot"
passed=$((passed + 1))

if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzzing, ${fuzz_seconds}s a target"
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRILO_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs"
  shopt -s nullglob
  for target in build-fuzz/fuzz/*; do
    [ -x "$target" ] && [ -f "$target" ] || continue
    name=$(basename "$target")
    work=$(mktemp -d)
    # New inputs go to a scratch folder; the kept corpus is only read.
    mkdir -p "fuzz/corpus/$name" "fuzz/regressions/$name"
    dict=(); [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
    echo "-- $name"
    if ! "$target" -max_total_time="$fuzz_seconds" -artifact_prefix="$work/" "${dict[@]}" \
        "$work" "fuzz/corpus/$name" "fuzz/regressions/$name" >"$work/log" 2>&1; then
      tail -n 40 "$work/log"
      echo "fuzz target $name failed; its crash input is in $work" >&2
      exit 1
    fi
    grep -E '^Done|#[0-9]+.*DONE' "$work/log" | tail -n 1 || true
    rm -rf "$work"
    passed=$((passed + 1))
  done
fi

echo "tests: $passed passed, 0 failed"
