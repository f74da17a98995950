#!/usr/bin/env bash
# Builds everything and runs every test: a plain build, the same tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, each fuzz target for a bounded time,
# and the Windows build with its tests under Wine.
# The blocks (one a build tree) run at the same time, as many at once as TAMBRILO_JOBS
# allows; each keeps its own logs, prints one line a step and its time at the end. The
# Windows block waits for the plain build, whose converter its tests compare with.
# Build and test output goes to log files, shown when a step fails; the last line is
# the count: "tests: N passed, 0 failed" (", N skipped" when some were skipped). A test
# run in several build trees counts once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${TAMBRILO_JOBS:-$(nproc 2>/dev/null || echo 2)}
fuzz_seconds=${TAMBRILO_FUZZ_SECONDS:-60}
# Blocks at once: one for every two jobs, at most all six. The compilers share about
# twice $jobs between the blocks running at once (each block also waits on itself: a
# configure, a link, a test), and each tree's tests run $jobs at a time, most of them
# waiting on a terminal or a child. No load limit: on a shared machine it would starve.
lanes=$((jobs / 2))
[ "$lanes" -ge 1 ] || lanes=1
[ "$lanes" -le 6 ] || lanes=6
build_jobs=$(((2 * jobs + lanes - 1) / lanes))
[ "$build_jobs" -le "$jobs" ] || build_jobs=$jobs
logs=$(mktemp -d "${TMPDIR:-/tmp}/tambrilo-test.XXXXXX")
# What passed, one file each: ctest's JUnit files ($logs/TREE.xml), and for the checks
# outside ctest and the fuzz targets $logs/passed/check.NAME and $logs/passed/fuzz.NAME.
mkdir -p "$logs/passed"
echo "logs in $logs ($lanes blocks at once, $build_jobs build jobs each, $jobs test jobs)"

# say BLOCK TEXT: one line of a block's output.
say() { echo "$1: $2"; }

# step NAME COMMAND...: runs COMMAND with its output in $logs/NAME.log; on failure
# shows the end of that log and ends the block.
step() {
  local name=$1
  shift
  if ! "$@" >"$logs/$name.log" 2>&1; then
    tail -n 60 "$logs/$name.log"
    echo "failed: $name (whole log: $logs/$name.log)" >&2
    exit 1
  fi
}

# build NAME TREE [ARGS...]: builds a tree with its share of the jobs.
build() {
  local name=$1 tree=$2
  shift 2
  step "$name" cmake --build "$tree" -j "$build_jobs" "$@"
}

# run_ctest TREE: runs the tests of one build tree; on failure shows the failing tests'
# output and ends the block.
run_ctest() {
  local name
  name=$(basename "$1")
  if ! ctest --test-dir "$1" --output-on-failure -j "$jobs" --output-junit "$logs/$name.xml" \
      >"$logs/$name-ctest.log" 2>&1; then
    grep -v -E '^ *[0-9]+/[0-9]+ Test +#[0-9]+: .* +Passed +' "$logs/$name-ctest.log" | tail -n 200
    rm -f "$logs/$name.xml"
    echo "tests failed in $1 (whole log: $logs/$name-ctest.log)" >&2
    exit 1
  fi
  say "$name" "$(grep -E '^[0-9]+% tests passed' "$logs/$name-ctest.log" || echo "no count from ctest")"
}

passed() { touch "$logs/passed/$1"; }

block_plain() {
  say plain "configure and build"
  # The Windows block waits for one of these two.
  trap '[ -e "$logs/plain-build.done" ] || touch "$logs/plain-build.failed"' EXIT
  step plain-configure cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
  build plain-build build
  touch "$logs/plain-build.done"
  run_ctest build
  say plain "names: clang-tidy's naming check over the folders in scripts/tidy-dirs.txt"
  # .clang-tidy holds the rule; the plain build's compile_commands.json the compiler flags.
  step tidy python3 scripts/tidy.py build
  passed check.tidy
}

block_san() {
  say san "AddressSanitizer + UndefinedBehaviorSanitizer: configure and build"
  step san-configure cmake -S . -B build-san -DCMAKE_BUILD_TYPE=Debug -DTAMBRILO_SANITIZE=ON
  build san-build build-san
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  run_ctest build-san
}

block_notest() {
  say notest "the programs alone, without the test tools (BUILD_TESTING=OFF, no GoogleTest, pkg-config or X11)"
  rm -rf build-notest
  step notest-configure cmake -S . -B build-notest -DBUILD_TESTING=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON -DCMAKE_DISABLE_FIND_PACKAGE_X11=ON
  build notest-build build-notest
  for program in tambrilo doscmd rol2cmf capson capsoff; do
    "build-notest/$program" --version | grep -qx "$program [0-9.]*" || { echo "build-notest/$program: no version" >&2; exit 1; }
  done
  passed check.notest
}

block_deb() {
  say deb "the Debian package: built, checked by lintian, unpacked and run"
  step deb-configure cmake -S . -B build-deb -DBUILD_TESTING=OFF -DCMAKE_INSTALL_PREFIX=/usr
  build deb-build build-deb
  rm -f build-deb/*.deb
  step deb-package bash -c 'cd build-deb && cpack -G DEB'
  local deb debroot version
  deb=$(ls build-deb/*.deb)
  # Every tag down to the pedantic ones is in the log; errors and warnings fail. The
  # installed-tree tests check the binaries' hardening themselves.
  step deb-lintian lintian --pedantic --display-info --fail-on error,warning "$deb"
  debroot=$(mktemp -d)
  dpkg -x "$deb" "$debroot"
  [ -f "$debroot/usr/share/doc/tambrilo/copyright" ] || { echo "$deb has no copyright file" >&2; exit 1; }
  version=$(sed -n 's/^project(tambrilo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  step deb-installed-tree bash -c "cd tests/install && INSTALLED_ROOT='$debroot/usr' VERSION='$version' python3 -m unittest -v test_installed.py"
  rm -rf "$debroot"
  passed check.deb
}

# fuzz_one TARGET: runs one fuzz target for $fuzz_seconds; its log in $logs/fuzz-NAME.log.
fuzz_one() {
  local target=$1 name work
  name=$(basename "$target")
  work=$(mktemp -d)
  # New inputs go to a scratch folder; the kept corpus is only read.
  mkdir -p "fuzz/corpus/$name" "fuzz/regressions/$name"
  local dict=()
  [ -f "fuzz/$name.dict" ] && dict=(-dict="fuzz/$name.dict")
  if ! "$target" -max_total_time="$fuzz_seconds" -artifact_prefix="$work/" "${dict[@]}" \
      "$work" "fuzz/corpus/$name" "fuzz/regressions/$name" >"$logs/fuzz-$name.log" 2>&1; then
    tail -n 40 "$logs/fuzz-$name.log"
    echo "fuzz target $name failed; its crash input is in $work (whole log: $logs/fuzz-$name.log)" >&2
    exit 1
  fi
  say fuzz "$name: $(grep -E '^Done|#[0-9]+.*DONE' "$logs/fuzz-$name.log" | tail -n 1 || true)"
  rm -rf "$work"
  passed "fuzz.$name"
}

block_fuzz() {
  say fuzz "configure and build the fuzz targets, then ${fuzz_seconds}s a target, all at once"
  step fuzz-configure env CC=clang CXX=clang++ \
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAMBRILO_FUZZ=ON
  # Only the fuzz targets: the tests are built and run in the trees above.
  build fuzz-build build-fuzz --target fuzz_targets
  shopt -s nullglob
  local target pids=() failed=0
  for target in build-fuzz/fuzz/*; do
    [ -x "$target" ] && [ -f "$target" ] || continue
    fuzz_one "$target" &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
  [ "$failed" -eq 0 ] || exit 1
}

block_windows() {
  say windows "the mingw-w64 cross build, its tests under Wine with cmd.exe, the zip"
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
  build win-build build-win
  # Its tests compare the CMFs with those of the plain build's converter.
  until [ -e "$logs/plain-build.done" ]; do
    [ -e "$logs/plain-build.failed" ] && { echo "windows: no plain build to compare with" >&2; exit 1; }
    sleep 1
  done
  run_ctest build-win
  rm -f build-win/*.zip
  step win-package bash -c 'cd build-win && cpack -G ZIP'
  local zip listing file
  zip=$(ls build-win/*.zip)
  listing=$(cmake -E tar tf "$zip")
  for file in tambrilo.exe rol2cmf.exe capson.exe capsoff.exe 1238.BNK FRERE.ROL ODETOJOY.ROL SAINTS.ROL README-Windows.txt; do
    grep -q "/$file\$" <<<"$listing" || { echo "$zip has no $file" >&2; exit 1; }
  done
  passed check.windows
}

# The blocks, the longest first; the plain block before the Windows one that waits for it.
blocks=(plain windows san fuzz deb notest)
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzzing skipped: no clang++ (the fuzz targets' corpora still ran as replay tests)"
  blocks=(plain windows san deb notest)
fi

# run_block NAME: one block in a subshell of its own, its time printed at the end.
run_block() {
  local start=$SECONDS
  if ("block_$1"); then
    echo "-- $1 took $((SECONDS - start)) s"
  else
    echo "-- $1 FAILED after $((SECONDS - start)) s" >&2
    return 1
  fi
}

declare -A running=()  # pid -> block
failed_blocks=()
# reap: waits for one block to end and notes whether it failed.
reap() {
  local pid status=0
  wait -n -p pid "${!running[@]}" || status=$?
  [ "$status" -eq 0 ] || failed_blocks+=("${running[$pid]}")
  unset "running[$pid]"
}
for block in "${blocks[@]}"; do
  while [ "${#running[@]}" -ge "$lanes" ]; do reap; done
  # A failed block stops the start of further ones; those running finish.
  [ "${#failed_blocks[@]}" -eq 0 ] || break
  run_block "$block" &
  running[$!]=$block
done
while [ "${#running[@]}" -gt 0 ]; do reap; done
if [ "${#failed_blocks[@]}" -gt 0 ]; then
  echo "failed: ${failed_blocks[*]} (logs in $logs)" >&2
  exit 1
fi

shopt -s nullglob
results=("$logs"/*.xml)
python3 scripts/junit_count.py "${results[@]}" >"$logs/outcomes.tsv"
passed=$(awk -F'\t' '$2 == "passed"' "$logs/outcomes.tsv" | wc -l)
failed=$(awk -F'\t' '$2 == "failed"' "$logs/outcomes.tsv" | wc -l)
skipped=$(awk -F'\t' '$2 == "skipped"' "$logs/outcomes.tsv" | wc -l)
awk -F'\t' '$2 == "skipped" { print "skipped: " $1 " (" $3 ")" }' "$logs/outcomes.tsv"
# ctest has passed every tree by now; a failure here means the count is wrong.
[ "$failed" -eq 0 ] || { echo "failed tests in the results: $failed" >&2; exit 1; }
others=("$logs"/passed/*)
passed=$((passed + ${#others[@]}))
if [ "$skipped" -gt 0 ]; then
  echo "tests: $passed passed, 0 failed, $skipped skipped"
else
  echo "tests: $passed passed, 0 failed"
fi
