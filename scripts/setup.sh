#!/usr/bin/env bash
# Installs every Debian package the project needs. Safe to run again: it installs only what is
# missing, and asks apt nothing when everything is there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsqlite3-dev sqlite3
  libfuse3-dev fuse3
  libpng-dev zlib1g-dev
  libfreetype-dev fonts-wine fonts-dejavu-core
  libsdl2-dev xvfb xdg-utils
  nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  dosfstools mtools fusefat
  nettle-dev libssl-dev
  gocryptfs securefs encfs
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
