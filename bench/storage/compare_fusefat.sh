#!/usr/bin/env bash
# Side-by-side: our FAT behind our FUSE front end (a storage card image in a device's stores/,
# mounted by the device host) against fusefat, on the same kind of 512 MB FAT32 image on tmpfs.
# Workloads: dd write of 100 MiB (conv=fsync), dd read back from a fresh mount, untar of 2000
# files of 4 KiB, ls -lR, rm -rf. Prints a table of seconds. A benchmark, not a test.
#
# Usage: bench/storage/compare_fusefat.sh [BUILD_DIR]   (default: build)
# Every step is bounded; mounts, the host and the scratch folder are cleaned up on any exit.
set -euo pipefail

build_dir=$(cd "${1:-build}" && pwd)
devhost="$build_dir/bin/devhost"
[ -x "$devhost" ] || { echo "no devhost in $build_dir/bin: build it first" >&2; exit 2; }
command -v fusefat >/dev/null || { echo "fusefat is not installed (scripts/setup.sh)" >&2; exit 2; }
command -v mkfs.fat >/dev/null || { echo "mkfs.fat is not installed (scripts/setup.sh)" >&2; exit 2; }

step_limit=300  # seconds for any one step
work=$(mktemp -d /dev/shm/velnor-bench.XXXXXX)
device="$work/device"
ours="$device/root/bench"
theirs="$work/fusefat"
host_pid=""

is_mounted() { grep -q " $(printf '%s' "$1" | sed 's/ /\\040/g') " /proc/self/mountinfo; }

stop_host() {
  if [ -n "$host_pid" ] && kill -0 "$host_pid" 2>/dev/null; then
    kill -TERM "$host_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$host_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$host_pid" 2>/dev/null || true
  fi
  host_pid=""
}

cleanup() {
  set +e
  stop_host
  for mount in "$ours" "$theirs"; do
    if is_mounted "$mount"; then fusermount -u "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_for_mount() {
  for _ in $(seq 200); do is_mounted "$1" && return 0; sleep 0.05; done
  echo "no mount at $1" >&2
  return 1
}

mount_ours() {
  VELNOR_DEVICE="$device" XDG_RUNTIME_DIR="$work/run" "$devhost" "$device" &
  host_pid=$!
  wait_for_mount "$ours"
}

mount_theirs() {
  fusefat -o rw+ "$work/fusefat.img" "$theirs" >/dev/null 2>&1
  wait_for_mount "$theirs"
}

unmount_theirs() {
  fusermount -u "$theirs"
  for _ in $(seq 100); do is_mounted "$theirs" || return 0; sleep 0.05; done
}

drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches 2>/dev/null || true; }

# Seconds a command takes, bounded by step_limit.
seconds() {
  local start end
  start=$(date +%s.%N)
  if ! timeout "$step_limit" "$@" >/dev/null; then echo "warning: failed or timed out: $*" >&2; fi
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

# The tree to untar: 2000 files of 4 KiB in 20 folders.
mkdir -p "$work/tree" "$work/run" "$device/stores" "$theirs"
chmod 700 "$work/run"
for folder in $(seq -w 1 20); do
  mkdir "$work/tree/folder$folder"
  for file in $(seq -w 1 100); do head -c 4096 /dev/urandom > "$work/tree/folder$folder/file$file.bin"; done
done
(cd "$work/tree" && tar -cf "$work/files.tar" folder*)

mkfs.fat -F 32 -C "$device/stores/bench.img" 524288 >/dev/null
mkfs.fat -F 32 -C "$work/fusefat.img" 524288 >/dev/null

declare -A ours_time theirs_time
run_side() {
  local side=$1 folder=$2 mount=$3 unmount=$4
  local -n times=$5
  $mount
  times[write]=$(seconds dd if=/dev/zero of="$folder/big.bin" bs=1M count=100 conv=fsync status=none)
  $unmount
  drop_caches
  $mount
  times[read]=$(seconds dd if="$folder/big.bin" of=/dev/null bs=1M status=none)
  times[untar]=$(seconds tar -C "$folder" -xf "$work/files.tar" --no-same-owner --no-same-permissions -m)
  local files
  files=$(find "$folder" -type f -name 'file*' | wc -l)
  [ "$files" -eq 2000 ] || echo "warning: $side holds $files of the 2000 files after untar" >&2
  times[ls]=$(seconds ls -lR "$folder")
  times[rm]=$(seconds rm -rf "$folder/big.bin" "$folder"/folder*)
  $unmount
  echo "$side done" >&2
}

run_side velnor "$ours" mount_ours stop_host ours_time
run_side fusefat "$theirs" mount_theirs unmount_theirs theirs_time

printf '%-28s %10s %10s %14s\n' "workload (seconds)" "velnor" "fusefat" "fusefat/velnor"
for what in write read untar ls rm; do
  case $what in
    write) label="dd write 100 MiB, fsync" ;;
    read) label="dd read 100 MiB, fresh" ;;
    untar) label="untar 2000 x 4 KiB" ;;
    ls) label="ls -lR" ;;
    rm) label="rm -rf" ;;
  esac
  printf '%-28s %10.3f %10.3f %14.2f\n' "$label" "${ours_time[$what]}" "${theirs_time[$what]}" \
    "$(echo "scale=4; ${theirs_time[$what]} / ${ours_time[$what]}" | bc)"
done
