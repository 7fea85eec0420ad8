#!/usr/bin/env bash
# Runs a test binary as an ordinary user, so that code which only works for root fails in CI.
#   run-unprivileged.sh BINARY [ARGS...]
# Called by root: the binary runs as the test account that scripts/setup.sh creates, in a clean
# environment (no runtime folder or device of root's leaks in). Called by anyone else: the binary
# runs as it is, since that caller is ordinary already. A machine that cannot run the tests as
# the account fails here with the reason; it never passes by skipping them.
set -euo pipefail

account=velnortest

fail() {
  echo "run-unprivileged: $*" >&2
  exit 1
}

[ $# -ge 1 ] || fail "usage: run-unprivileged.sh BINARY [ARGS...]"
binary=$1
shift

if [ "$(id -u)" -ne 0 ]; then
  exec "$binary" "$@"
fi

entry=$(getent passwd "$account") ||
  fail "the test account '$account' does not exist; run scripts/setup.sh as root (make test does)"
IFS=: read -r _ _ uid gid _ home _ <<<"$entry"
[ "$uid" -ne 0 ] || fail "the test account '$account' is root"

as_account=(setpriv --reuid="$uid" --regid="$gid" --init-groups --)
[ -c /dev/fuse ] || fail "/dev/fuse is missing"
"${as_account[@]}" test -r /dev/fuse -a -w /dev/fuse ||
  fail "/dev/fuse is not readable and writable by '$account' (mode $(stat -c %a /dev/fuse)); run scripts/setup.sh"
fusermount=$(command -v fusermount3) || fail "fusermount3 is missing (Debian package fuse3)"
[ -u "$fusermount" ] && [ "$(stat -c %u "$fusermount")" -eq 0 ] ||
  fail "$fusermount is not set-user-id root"
"${as_account[@]}" test -x "$binary" -a -r "$binary" ||
  fail "'$account' cannot run $binary: the build folder and every folder above it must be readable by all"
if [ -n "${VELNOR_BIN:-}" ]; then
  "${as_account[@]}" test -x "$VELNOR_BIN/devhost" ||
    fail "'$account' cannot run the programs in $VELNOR_BIN"
fi

environment=(HOME="$home" USER="$account" LOGNAME="$account" TMPDIR=/tmp PATH="$PATH")
for name in VELNOR_BIN LANG LC_ALL ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS TSAN_OPTIONS; do
  if [ -n "${!name:-}" ]; then environment+=("$name=${!name}"); fi
done
# gtest's own switches (a filter, repeats) reach the binary as they would without the wrapper.
for name in $(compgen -e); do
  if [[ $name == GTEST_* ]]; then environment+=("$name=${!name}"); fi
done

# The current folder is kept when the account may enter it, as for the same test run by root.
if ! "${as_account[@]}" test -x "$PWD"; then cd "$home"; fi
exec "${as_account[@]}" env -i "${environment[@]}" "$binary" "$@"
