#!/usr/bin/env bash
# Builds everything, installs it into build/stage, and starts TAMBRILO in a fresh demo
# folder holding copies of the demo songs and the bank, with COMSPEC naming our
# interpreter and PATH holding our converter and the caps programs.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
bash scripts/setup.sh
cmake -S . -B build >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
cmake --install build --prefix build/stage >/dev/null
demo=${TAMBRILO_DEMO_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/tambrilo-demo.XXXXXX")}
mkdir -p "$demo"
cp build/demo/*.ROL build/demo/1238.BNK "$demo"/
cd "$demo"
export COMSPEC="$top/build/stage/bin/doscmd"
export PATH="$top/build/stage/bin:$PATH"
status=0
"$top/build/stage/bin/tambrilo" || status=$?
echo "The demo folder, with whatever was converted, is $demo"
exit $status
