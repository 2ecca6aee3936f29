#!/usr/bin/env bash
# Builds the benchmarks optimised and runs each of them (or those named).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" -j "$(( $(nproc) > 4 ? 4 : $(nproc) ))"
found=0
for exe in "$build"/bench/*_bench; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ "$#" -gt 0 ] && [[ ! " $* " == *" $name "* ]]; then continue; fi
  found=1
  echo "== $name"
  device=$(mktemp -d)
  WINCE_ROOT="$device" "$exe"
  rm -rf "$device"
done
[ "$found" -eq 1 ] || echo "no benchmark built yet"
