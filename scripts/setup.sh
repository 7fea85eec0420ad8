#!/usr/bin/env bash
# Prepares a Debian machine for building and testing: the packages the project needs, a usable
# /dev/fuse, and the ordinary account that the tests run as, so that root-only code cannot pass.
# Safe to run again: each step does only what is missing, and a ready machine is left untouched
# (no apt, no sudo).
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
  acl
)

# The account the tests switch to when run as root (tests/support/run-unprivileged.sh names it too).
test_account=velnortest

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -ne 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Ordinary users mount through libfuse, which opens /dev/fuse itself before fusermount3 does the
# mount: Debian's default mode is 0666, some machines and containers make it stricter.
if [ -c /dev/fuse ]; then
  if [ "$(( 8#$(stat -c %a /dev/fuse) & 8#666 ))" -ne "$(( 8#666 ))" ]; then
    echo "Making /dev/fuse usable by ordinary users (mode 0666)"
    "${sudo_cmd[@]}" chmod 0666 /dev/fuse
  fi
else
  echo "warning: /dev/fuse is missing; the mount tests cannot run here" >&2
fi

fusermount=$(command -v fusermount3 || true)
if [ -z "$fusermount" ] || [ ! -u "$fusermount" ] || [ "$(stat -c %u "$fusermount")" -ne 0 ]; then
  echo "warning: fusermount3 is missing or not set-user-id root; ordinary users cannot mount" >&2
fi

if ! getent passwd "$test_account" >/dev/null; then
  echo "Creating the test account $test_account"
  "${sudo_cmd[@]}" useradd --system --user-group --create-home --home-dir "/var/lib/$test_account" \
    --shell /usr/sbin/nologin --comment "Velnor tests as an ordinary user" "$test_account"
fi

# The tests run the built programs as that account, so it must reach the checkout: a clone under
# a private folder (such as /root) gets traverse rights for the account alone on each folder
# above it, and a checkout it cannot read gets read rights for it, now and for what the build adds.
repo=$(cd "$(dirname "$0")/.." && pwd)
as_account=("${sudo_cmd[@]}" setpriv --reuid="$(id -u "$test_account")" --regid="$(id -g "$test_account")" --init-groups --)
folder=$(dirname "$repo")
while [ "$folder" != "/" ]; do
  if ! "${as_account[@]}" test -x "$folder"; then
    echo "Letting $test_account pass through $folder"
    "${sudo_cmd[@]}" setfacl -m "u:$test_account:--x" "$folder"
  fi
  folder=$(dirname "$folder")
done
if ! "${as_account[@]}" test -r "$repo/Makefile" -a -x "$repo"; then
  echo "Letting $test_account read $repo"
  "${sudo_cmd[@]}" setfacl -R -m "u:$test_account:rX,d:u:$test_account:rX" "$repo"
fi
