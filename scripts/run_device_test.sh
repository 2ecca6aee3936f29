#!/usr/bin/env bash
# Test of the run command: it starts the system, waits until the program's
# message window exists, ends the run as Ctrl-C does (which sends
# 0x8015) and expects exit code 0, a stopped server and the screen written.
#   scripts/run_device_test.sh BUILD_DIR
set -uo pipefail
build=$1
root=$(mktemp -d)
out="$root.out"
trap 'rm -rf "$root" "$out"' EXIT
bash "$(dirname "$0")/run_device.sh" "$build" "$root" >"$out" 2>&1 &
run_pid=$!
for _ in $(seq 600); do
  grep -q '^ready$' "$out" && break
  kill -0 "$run_pid" 2>/dev/null || break
  sleep 0.1
done
grep -q '^ready$' "$out" || { echo "the program's window did not appear"; cat "$out"; exit 1; }
# A background job of a script has interrupts ignored; the run takes
# SIGTERM as it takes Ctrl-C.
kill -TERM "$run_pid"
status=0
wait "$run_pid" || status=$?
cat "$out"
[ "$status" -eq 0 ] || { echo "run ended with $status"; exit 1; }
grep -q '^exit code 0$' "$out" || { echo "no exit code 0"; exit 1; }
[ -s "$root/screen.png" ] || { echo "no screen.png"; exit 1; }
grep -q "^device root: $root\$" "$out" || { echo "device root not printed"; exit 1; }
port=$(sed -n 's/^server: http:\/\/127\.0\.0\.1:\([0-9]*\)$/\1/p' "$out")
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then echo "the server still listens"; exit 1; fi
echo "ok"
