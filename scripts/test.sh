#!/usr/bin/env bash
# Fresh machine to green: installs what is missing, builds with the sanitizers
# and runs every test: first with AddressSanitizer and UBSan, then with
# ThreadSanitizer; compiles the optimised configuration with warnings as
# errors; then the fuzz targets for about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
mkdir -p build
passed=0
failed=0

# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
  local build=$1
  shift
  local log="$build/ctest-summary.log"
  "$@" ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 | tee "$log"
  local line
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$log" | tail -n 1)
  local total bad
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  bad=$(sed -E 's/.*, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - bad))
  failed=$((failed + bad))
}

build=build/asan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_SANITIZE=address,undefined -DOMBRIX_WERROR=ON
cmake --build "$build"
run_ctest "$build" env

# The optimised configuration of the run command is only compiled (its tests
# would repeat the ones above), so that a warning only the optimiser finds
# fails the script too.
build=build/optimised
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_WERROR=ON
cmake --build "$build"

build=build/tsan
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_SANITIZE=thread -DOMBRIX_WERROR=ON
cmake --build "$build"
# Kernels with more address-space randomisation than ThreadSanitizer's
# memory layout allows need the run without randomisation.
run=(env)
if ! "$build/wince/wince_tests" --list-test-cases >/dev/null 2>&1; then run=(setarch "$(uname -m)" -R); fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" run_ctest "$build" "${run[@]}"

# The fuzz targets, built with clang by a configuration of their own, each
# for its share of about a minute from its seeds; a finding fails the script.
fuzz=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DOMBRIX_FUZZ=ON \
  -DOMBRIX_SANITIZE=address,undefined
cmake --build "$fuzz"
targets=("$fuzz"/fuzz/*_fuzz)
seconds=$((60 / ${#targets[@]}))
for target in "${targets[@]}"; do
  name=$(basename "$target" _fuzz)
  corpus=("$fuzz/corpus/$name")
  mkdir -p "${corpus[0]}"
  [ -d "fuzz/corpus/$name" ] && corpus+=("fuzz/corpus/$name")
  echo "fuzzing $name for $seconds s"
  if ! "$target" -max_total_time="$seconds" -artifact_prefix="$fuzz/$name-" "${corpus[@]}" >"$fuzz/$name.log" 2>&1; then
    tail -n 60 "$fuzz/$name.log"
    echo "fuzz target $name found a fault; the input is in $fuzz/$name-*" >&2
    exit 1
  fi
done

echo "tests: $passed passed, $failed failed"
