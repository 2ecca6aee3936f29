#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
set -euo pipefail
packages=(
  g++ cmake ninja-build pkg-config doctest-dev
  zlib1g-dev libpng-dev libsqlite3-dev libcurl4-openssl-dev libcpp-httplib-dev
  libxml2-dev libfreetype-dev fonts-dejavu-core unicode-data
  clang libfuzzer-14-dev libclang-rt-14-dev
  protobuf-compiler libprotobuf-dev
)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
