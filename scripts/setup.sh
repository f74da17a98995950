#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (scripts/deps/*.txt),
# when any is missing; with --run, only what building and running the programs need
# (scripts/deps/run.txt). Needs root, or sudo, only when something is missing.
# Without apt it names the packages and what each provides, and stops with status 1.
# The packages of a list with the line "# install: without recommends" are installed
# without the packages they recommend.
set -euo pipefail
cd "$(dirname "$0")/.."
lists=(scripts/deps/*.txt)
if [ "${1:-}" = "--run" ]; then
  lists=(scripts/deps/run.txt)
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--run]" >&2
  exit 2
fi
mapfile -t wanted < <(cat "${lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-query >/dev/null 2>&1; then
  echo "This system has no apt; install by hand what these Debian packages provide:" >&2
  # Each package once, with what its list line says it provides.
  sed -n 's/^\([^#[:space:]][^[:space:]]*\)[[:space:]]*#[[:space:]]*\(.*\)$/  \2  (Debian: \1)/p' \
    "${lists[@]}" | awk -F'[(]Debian: ' '!seen[$2]++' >&2
  exit 1
fi

lean_lists=()
for list in "${lists[@]}"; do
  grep -qx '# install: without recommends' "$list" && lean_lists+=("$list")
done
lean=()
[ ${#lean_lists[@]} -eq 0 ] || mapfile -t lean < <(cat "${lean_lists[@]}" | sed 's/#.*//' | tr -s ' \t' '\n' | sed '/^$/d' | sort -u)

missing=()
missing_lean=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" && continue
  if printf '%s\n' "${lean[@]}" | grep -qxF "$pkg"; then missing_lean+=("$pkg"); else missing+=("$pkg"); fi
done
[ ${#missing[@]} -eq 0 ] && [ ${#missing_lean[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]} ${missing_lean[*]}"
sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
if [ ${#missing_lean[@]} -gt 0 ]; then
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing_lean[@]}" >/dev/null
fi
