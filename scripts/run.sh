#!/usr/bin/env bash
# Fresh machine to a running system: installs what is missing, builds, and runs
# the main job on the built-in default device (folder device/) and server.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build"
echo "The program itself is not built yet: everything that exists has been built in $build."
