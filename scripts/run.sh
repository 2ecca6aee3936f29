#!/usr/bin/env bash
# Fresh machine to a running system: installs what is missing, builds, and runs
# the program on a fresh default device (folder device/) against the stand-in
# server (see scripts/run_device.sh). Ctrl-C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
exec bash scripts/run_device.sh "$build" device
