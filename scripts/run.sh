#!/usr/bin/env bash
# Builds the programs (without the test tools), installs them into build-run/stage, and
# starts the installed TAMBRILO in a fresh demo folder holding copies of the demo songs
# and the bank. The installed launcher points COMSPEC at the installed interpreter and
# finds the converter and the caps programs beside it. The demo folder (and the build
# log, kept only when the build fails) go to $TMPDIR, or /tmp, outside the clone;
# TAMBRILO_DEMO_DIR names another demo folder.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh --run
echo "Building TAMBRILO… about 20 s the first time"
# The build's output goes to a log, shown (its end) only when the build fails.
log=$(mktemp "${TMPDIR:-/tmp}/tambrilo-build.XXXXXX")
if ! { cmake -S . -B build-run -DBUILD_TESTING=OFF &&
       cmake --build build-run -j "$(nproc 2>/dev/null || echo 2)" &&
       cmake --install build-run --prefix "$top/build-run/stage"; } >"$log" 2>&1; then
  tail -n 40 "$log"
  echo "The build failed; its whole log is $log" >&2
  exit 1
fi
rm -f "$log"
demo=${TAMBRILO_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tambrilo-demo.XXXXXX")}
mkdir -p "$demo"
cp build-run/stage/share/tambrilo/demo/* "$demo"/
cd "$demo"
unset COMSPEC  # the demo runs with the installed interpreter
status=0
"$top/build-run/stage/bin/tambrilo" || status=$?
echo "The demo folder, with whatever was converted, is $demo"
echo "(outside the clone: remove it when done; adplay -o FRERE.CMF there plays a song, where adplay is installed)"
exit $status
