#!/usr/bin/env bash
# Runs the built system: the stand-in server on a free loopback port, a fresh
# device with the default profile leading the maker's hosts to that port, and
# the program installed and started on it. Ctrl-C (SIGINT or SIGTERM) asks
# the program to quit as the setup library does; the server stops after it.
# The screen is written as screen.png in the device root at the end.
#   scripts/run_device.sh BUILD_DIR [DEVICE_ROOT]   (default root: device/)
set -euo pipefail
build=$(cd "$1" && pwd)
root=${2:-device}
rm -rf "$root"
mkdir -p "$root"
root=$(cd "$root" && pwd)

server_out="$root/.server.out"
setsid "$build/server/ombrix_stand_in_server" --port 0 --services >"$server_out" &
server_pid=$!
stop_server() { kill -TERM "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on http:\/\/127\.0\.0\.1:\([0-9]*\).*/\1/p' "$server_out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "the stand-in server did not start" >&2; exit 1; }

# The default profile names the server's port 8123; this run's port replaces it.
sed "s/127\.0\.0\.1:8123/127.0.0.1:$port/" "$build/default_device.profile" >"$root/device.profile"
install_dir="$root/Program Files/Ombrix Search"
mkdir -p "$install_dir"
cp "$build/ombrixmobile" "$install_dir/ombrixmobile.exe"
cp "$build/vusk/winm/basichomescreenplugin/ombrixhomescreenplugin.dll" "$install_dir/"
export WINCE_ROOT="$root"
echo "device root: $root"
echo "server: http://127.0.0.1:$port"

setsid "$build/wince/tools/run/wince_run" --quit AppMessageWindowClass 0x8015 \
  '\Program Files\Ombrix Search\ombrixmobile.exe' &
run_pid=$!
trap 'kill -INT "$run_pid" 2>/dev/null || true' INT TERM
status=0
while kill -0 "$run_pid" 2>/dev/null; do
  status=0
  wait "$run_pid" || status=$?
done
trap - INT TERM
stop_server
trap - EXIT
"$build/wince/tools/screen/wince_screen" "$root/screen.png" || true
echo "device root: $root"
exit "$status"
