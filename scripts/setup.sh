#!/usr/bin/env bash
# Installs the Debian packages that building and testing need (scripts/deps/*.txt),
# when any is missing; with --run, only what building and running the programs need
# (scripts/deps/run.txt). Needs root, or sudo, only when something is missing.
# Without apt it names the packages and what each provides, and stops with status 1.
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

missing=()
for pkg in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "installing: ${missing[*]}"
sudo=(); [ "$(id -u)" -eq 0 ] || sudo=(sudo)
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
