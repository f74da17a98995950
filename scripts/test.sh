#!/usr/bin/env bash
# Builds everything and runs every test: a plain build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a bounded time,
# and the Windows build with its tests under Wine.
# Build and test output goes to log files, shown when a step fails; the last line is
# the count: "tests: N passed, 0 failed" (", N skipped" when some were skipped). A test
# run in several build trees counts once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${TAMBRILO_JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${TAMBRILO_FUZZ_SECONDS:-60}
logs=$(mktemp -d "${TMPDIR:-/tmp}/tambrilo-test.XXXXXX")
results=()     # ctest's JUnit files, one a build tree
fuzz_passed=0
checks_passed=0  # whole-tree checks outside ctest: one each
echo "logs in $logs"

# step NAME COMMAND...: runs COMMAND with its output in $logs/NAME.log; on failure
# shows the end of that log and stops.
step() {
  local name=$1
  shift
  if ! "$@" >"$logs/$name.log" 2>&1; then
    tail -n 60 "$logs/$name.log"
    echo "failed: $name (whole log: $logs/$name.log)" >&2
    exit 1
  fi
}

# run_ctest TREE: runs the tests of one build tree; on failure shows the failing tests'
# output and stops.
run_ctest() {
  local name
  name=$(basename "$1")
  if ! ctest --test-dir "$1" --output-on-failure -j "$jobs" --output-junit "$logs/$name.xml" \
      >"$logs/$name-ctest.log" 2>&1; then
    grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +' "$logs/$name-ctest.log" | tail -n 200
    echo "tests failed in $1 (whole log: $logs/$name-ctest.log)" >&2
    exit 1
  fi
  results+=("$logs/$name.xml")
  grep -E '^[0-9]+% tests passed' "$logs/$name-ctest.log" || true
}

echo "== plain build"
step plain-configure cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
step plain-build cmake --build build -j "$jobs"
run_ctest build

echo "== names: clang-tidy's naming check over the folders in scripts/tidy-dirs.txt"
# .clang-tidy holds the rule; the plain build's compile_commands.json the compiler flags.
step tidy python3 scripts/tidy.py build
checks_passed=$((checks_passed + 1))

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
step san-configure cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DTAMBRILO_SANITIZE=ON
step san-build cmake --build build-san -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run_ctest build-san
unset ASAN_OPTIONS UBSAN_OPTIONS

echo "== the programs alone, without the test tools (BUILD_TESTING=OFF, no GoogleTest, pkg-config or X11)"
rm -rf build-notest
step notest-configure cmake -S . -B build-notest -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
  -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON
step notest-build cmake --build build-notest -j "$jobs"
for program in tambrilo doscmd rol2cmf capson capsoff; do
  "build-notest/$program" --version | grep -qx "$program [0-9.]*" || { echo "build-notest/$program: no version" >&2; exit 1; }
done
checks_passed=$((checks_passed + 1))

echo "== the Debian package: built, checked by lintian, unpacked and run"
step deb-configure cmake -S . -B build-deb -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
step deb-build cmake --build build-deb -j "$jobs"
rm -f build-deb/*.deb
step deb-package bash -c 'cd build-deb && cpack -G DEB'
deb=$(ls build-deb/*.deb)
# Every tag down to the pedantic ones is in the log; errors and warnings fail. The
# installed-tree tests below check the binaries' hardening themselves.
step deb-lintian lintian --pedantic --display-info --fail-on error,warning "$deb"
debroot=$(mktemp -d)
dpkg -x "$deb" "$debroot"
[ -f "$debroot/usr/share/doc/tambrilo/copyright" ] || { echo "$deb has no copyright file" >&2; exit 1; }
version=$(sed -n 's/^project(tambrilo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
step deb-installed-tree bash -c "cd tests/install && INSTALLED_ROOT='$debroot/usr' VERSION='$version' python3 -m unittest -v test_installed.py"
rm -rf "$debroot"
checks_passed=$((checks_passed + 1))

if command -v clang++ >/dev/null 2>&1; then
  echo "== fuzzing, ${fuzz_seconds}s a target"
  step fuzz-configure env CC=clang CXX=clang++ \
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRILO_FUZZ=ON
  # Only the fuzz targets: the tests are built and run in the trees above.
  step fuzz-build cmake --build build-fuzz -j "$jobs" --target fuzz_targets
  shopt -s nullglob
  for target in build-fuzz/fuzz/*; do
    [ -x "$target" ] && [ -f "$target" ] || continue
    name=$(basename "$target")
    work=$(mktemp -d)
    # New inputs go to a scratch folder; the kept corpus is only read.
    mkdir -p "fuzz/corpus/$name" "fuzz/regressions/$name"
    dict=(); [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
    if ! "$target" -max_total_time="$fuzz_seconds" -artifact_prefix="$work/" "${dict[@]}" \
        "$work" "fuzz/corpus/$name" "fuzz/regressions/$name" >"$work/log" 2>&1; then
      tail -n 40 "$work/log"
      echo "fuzz target $name failed; its crash input is in $work" >&2
      exit 1
    fi
    echo "-- $name: $(grep -E '^Done|#[0-9]+.*DONE' "$work/log" | tail -n 1 || true)"
    rm -rf "$work"
    fuzz_passed=$((fuzz_passed + 1))
  done
else
  echo "== fuzzing skipped: no clang++ (the fuzz targets' corpora still ran as replay tests)"
fi

echo "== Windows: the mingw-w64 cross build, its tests under Wine with cmd.exe, the zip"
windows_start=$SECONDS
# Wine's files stay in the build tree (the emulator wrapper, build-win/wine-run.sh, uses
# the same prefix), and its debug output stays off.
export WINEPREFIX="$PWD/build-win/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml='
mkdir -p "$WINEPREFIX"
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
# Wine's helper processes inherit the output of the first program Wine runs: a server of
# the prefix's own, started first, and a first program whose output goes nowhere keep
# them from holding a step's log (or a test's pipe) open.
# A server left running for this prefix (a build run by hand starts one through the
# emulator wrapper) would make -p fail: stop it first.
wineserver -k >/dev/null 2>&1 || true
wineserver -p
wine cmd /C ver </dev/null >/dev/null 2>&1
step win-configure cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRILO_NATIVE_ROL2CMF="$PWD/build/rol2cmf"
step win-build cmake --build build-win -j "$jobs"
run_ctest build-win
rm -f build-win/*.zip
step win-package bash -c 'cd build-win && cpack -G ZIP'
zip=$(ls build-win/*.zip)
listing=$(cmake -E tar tf "$zip")
for file in tambrilo.exe rol2cmf.exe capson.exe capsoff.exe 1238.BNK FRERE.ROL ODETOJOY.ROL SAINTS.ROL README-Windows.txt; do
  grep -q "/$file\$" <<<"$listing" || { echo "$zip has no $file" >&2; exit 1; }
done
checks_passed=$((checks_passed + 1))
wineserver -k >/dev/null 2>&1 || true
trap - EXIT
echo "-- the Windows block took $((SECONDS - windows_start)) s"

python3 scripts/junit_count.py "${results[@]}" >"$logs/outcomes.tsv"
passed=$(awk -F'\t' '$2 == "passed"' "$logs/outcomes.tsv" | wc -l)
failed=$(awk -F'\t' '$2 == "failed"' "$logs/outcomes.tsv" | wc -l)
skipped=$(awk -F'\t' '$2 == "skipped"' "$logs/outcomes.tsv" | wc -l)
awk -F'\t' '$2 == "skipped" { print "skipped: " $1 " (" $3 ")" }' "$logs/outcomes.tsv"
# ctest has passed every tree by now; a failure here means the count is wrong.
[ "$failed" -eq 0 ] || { echo "failed tests in the results: $failed" >&2; exit 1; }
passed=$((passed + fuzz_passed + checks_passed))
if [ "$skipped" -gt 0 ]; then
  echo "tests: $passed passed, 0 failed, $skipped skipped"
else
  echo "tests: $passed passed, 0 failed"
fi
