#!/usr/bin/env bash
# Builds the programs (without the test tools), installs them into build-run/stage, and
# starts the installed TAMBRILO in a fresh demo folder holding copies of the demo songs
# and the bank. The installed launcher points COMSPEC at the installed interpreter and
# finds the converter and the caps programs beside it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh --run
cmake -S . -B build-run -DBUILD_TESTING=OFF >/dev/null
cmake --build build-run -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
cmake --install build-run --prefix "$top/build-run/stage" >/dev/null
demo=${TAMBRILO_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tambrilo-demo.XXXXXX")}
mkdir -p "$demo"
cp build-run/stage/share/tambrilo/demo/* "$demo"/
cd "$demo"
unset COMSPEC  # the demo runs with the installed interpreter
status=0
"$top/build-run/stage/bin/tambrilo" || status=$?
echo "The demo folder, with whatever was converted, is $demo"
exit $status
