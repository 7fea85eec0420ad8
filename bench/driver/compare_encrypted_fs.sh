#!/usr/bin/env bash
# A mounted card's folder against gocryptfs, securefs and encfs (and plain tmpfs as the floor),
# everything backed by tmpfs: a 100 MiB write (dd, conv=fsync) and read (in 128 KiB blocks, as
# the read goal is stated), untar of 2000 files of 4 KiB, ls -lR and rm -rf. Each file system is
# mounted again before the read and before ls -lR, so those go through the file system rather
# than the page cache. Then the card's sequential read against the raw DecryptBlocks rate of the
# sector cipher (card_read_ratio.sh repeats that one figure).
#
#   bench/driver/compare_encrypted_fs.sh [BUILD_DIR]      (default: build)
# Needs root or FUSE access, the built velnorctl, devhost, cryptdisk.so and cryptdisk_bench,
# and the packages gocryptfs, securefs and encfs (scripts/setup.sh). Every step is bounded by
# STEP_LIMIT seconds; every mount is undone on exit, whatever happened.
set -euo pipefail

BUILD_DIR=$(cd "${1:-build}" && pwd)
STEP_LIMIT=${STEP_LIMIT:-300}
FILE_MIB=100
TREE_FOLDERS=10
FILES_PER_FOLDER=200
FILE_KIB=4
PASSWORD=bench-only-password
CARD=Bench
CARD_MB=256
READ_GOAL_PERCENT=70

for tool in gocryptfs securefs encfs fusermount3 tar dd python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (run scripts/setup.sh)" >&2; exit 2; }
done
for built in bin/velnorctl bin/devhost bin/cryptdisk.so bench/cryptdisk_bench; do
  [ -x "$BUILD_DIR/$built" ] || [ -f "$BUILD_DIR/$built" ] || { echo "missing: $BUILD_DIR/$built" >&2; exit 2; }
done

WORK=$(mktemp -d /dev/shm/velnor-compare.XXXXXX)
VELNOR_DEVICE_DIR="$WORK/velnor-device"
MOUNTS=()
# The programs as built now, so that a rebuild during the run cannot change them under it.
cp -a "$BUILD_DIR/bin" "$WORK/bin"
cp -a "$BUILD_DIR/bench/cryptdisk_bench" "$WORK/bin/"

ctl() { timeout "$STEP_LIMIT" "$WORK/bin/velnorctl" --device "$VELNOR_DEVICE_DIR" "$@"; }

unmount() {
  fusermount3 -u -z "$1" 2>/dev/null || umount -l "$1" 2>/dev/null || true
}

cleanup() {
  set +e
  for mountPoint in "${MOUNTS[@]}"; do
    mountpoint -q "$mountPoint" && unmount "$mountPoint"
  done
  if [ -d "$VELNOR_DEVICE_DIR" ]; then
    ctl dismount all >/dev/null 2>&1
    ctl devhost stop >/dev/null 2>&1
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

wait_mounted() {
  for _ in $(seq 100); do
    mountpoint -q "$1" && return 0
    sleep 0.1
  done
  echo "not mounted: $1" >&2
  return 1
}

# ---- mount and unmount of each file system ----

mount_fs() {
  local fs=$1 plain=$2 cipher=$3
  case $fs in
    tmpfs) ;;
    velnor)
      printf '%s\n' "$PASSWORD" | ctl mount "$CARD" --password-stdin >/dev/null ;;
    gocryptfs)
      timeout "$STEP_LIMIT" gocryptfs -q -nosyslog -passfile "$WORK/password" "$cipher" "$plain"
      wait_mounted "$plain" ;;
    securefs)
      timeout "$STEP_LIMIT" securefs mount -b --pass "$PASSWORD" "$cipher" "$plain" >/dev/null 2>&1
      wait_mounted "$plain" ;;
    encfs)
      printf '%s\n' "$PASSWORD" | timeout "$STEP_LIMIT" encfs --stdinpass "$cipher" "$plain"
      wait_mounted "$plain" ;;
  esac
}

unmount_fs() {
  local fs=$1 plain=$2
  case $fs in
    tmpfs) sync ;;
    velnor) ctl dismount "$CARD" >/dev/null ;;
    *) timeout "$STEP_LIMIT" fusermount3 -u "$plain" ;;
  esac
}

# Creates the file system's backing store; prints the folder it is used through.
create_fs() {
  local fs=$1 cipher="$WORK/$1-cipher" plain="$WORK/$1-plain"
  mkdir -p "$cipher" "$plain"
  case $fs in
    tmpfs) ;;
    velnor)
      mkdir -p "$VELNOR_DEVICE_DIR"
      printf '%s\n' "$PASSWORD" | ctl create "$CARD" --size "$CARD_MB" --password-stdin >/dev/null
      plain="$VELNOR_DEVICE_DIR/root/$CARD" ;;
    gocryptfs)
      timeout "$STEP_LIMIT" gocryptfs -q -init -passfile "$WORK/password" "$cipher" >/dev/null ;;
    securefs)
      timeout "$STEP_LIMIT" securefs create --pass "$PASSWORD" "$cipher" >/dev/null ;;
    encfs)
      # The first mount creates the volume; --standard answers its questions.
      printf '%s\n' "$PASSWORD" | timeout "$STEP_LIMIT" encfs --standard --stdinpass "$cipher" "$plain" >/dev/null
      wait_mounted "$plain"
      fusermount3 -u "$plain" ;;
  esac
  MOUNTS+=("$plain")
  echo "$plain"
}

# ---- timing ----

# Runs a step bounded by STEP_LIMIT; sets SECONDS_TAKEN.
timed() {
  local start end
  start=$(date +%s%N)
  timeout "$STEP_LIMIT" "$@"
  end=$(date +%s%N)
  SECONDS_TAKEN=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e9 }')
}

rate() { awk -v mib="$1" -v s="$2" 'BEGIN { printf "%.1f", mib / s }'; }

# ---- the workload ----

# CPU time (user and system, in clock ticks) the card's device host has used so far.
device_host_ticks() {
  local pid
  pid=$(pgrep -o -f "^$WORK/bin/devhost") || { echo 0; return; }
  awk '{ print $14 + $15 }' "/proc/$pid/stat"
}
HOST_READ_CPU=0

make_tree_tarball() {
  python3 - "$WORK/tree.tar" "$TREE_FOLDERS" "$FILES_PER_FOLDER" "$FILE_KIB" <<'PYTHON'
import io, os, sys, tarfile
path, folders, files, kib = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
with tarfile.open(path, "w") as tar:
    for folder in range(folders):
        entry = tarfile.TarInfo(f"tree/d{folder}")
        entry.type, entry.mode = tarfile.DIRTYPE, 0o755
        tar.addfile(entry)
        for number in range(files):
            data = os.urandom(kib * 1024)
            entry = tarfile.TarInfo(f"tree/d{folder}/f{number}.bin")
            entry.size, entry.mode = len(data), 0o644
            tar.addfile(entry, io.BytesIO(data))
PYTHON
}

declare -A WRITE READ UNTAR LIST REMOVE

run_fs() {
  local fs=$1 plain
  plain=$(create_fs "$fs")
  mount_fs "$fs" "$plain" "$WORK/$fs-cipher"

  timed dd if=/dev/zero of="$plain/big.bin" bs=1M count=$FILE_MIB conv=fsync status=none
  WRITE[$fs]=$(rate $FILE_MIB "$SECONDS_TAKEN")
  unmount_fs "$fs" "$plain"
  mount_fs "$fs" "$plain" "$WORK/$fs-cipher"
  local hostTicks
  if [ "$fs" = velnor ]; then hostTicks=$(device_host_ticks); fi
  timed dd if="$plain/big.bin" of=/dev/null bs=128K status=none
  READ[$fs]=$(rate $FILE_MIB "$SECONDS_TAKEN")
  if [ "$fs" = velnor ]; then
    HOST_READ_CPU=$(awk -v t=$(($(device_host_ticks) - hostTicks)) -v hz="$(getconf CLK_TCK)" 'BEGIN { printf "%.2f", t / hz }')
  fi

  timed tar --no-same-owner --no-same-permissions -xf "$WORK/tree.tar" -C "$plain"
  UNTAR[$fs]=$SECONDS_TAKEN
  unmount_fs "$fs" "$plain"
  mount_fs "$fs" "$plain" "$WORK/$fs-cipher"
  timed ls -lR "$plain/tree" >/dev/null
  LIST[$fs]=$SECONDS_TAKEN
  timed rm -rf "$plain/tree" "$plain/big.bin"
  REMOVE[$fs]=$SECONDS_TAKEN
  unmount_fs "$fs" "$plain"
  echo "  $fs done" >&2
}

printf '%s\n' "$PASSWORD" >"$WORK/password"
chmod 600 "$WORK/password"
make_tree_tarball

SYSTEMS=(tmpfs velnor gocryptfs securefs encfs)
echo "Backing store: tmpfs ($WORK); $FILE_MIB MiB file, $((TREE_FOLDERS * FILES_PER_FOLDER)) files of $FILE_KIB KiB" >&2
for fs in "${SYSTEMS[@]}"; do run_fs "$fs"; done

echo
printf '%-10s %14s %14s %11s %11s %11s\n' "" "write MiB/s" "read MiB/s" "untar s" "ls -lR s" "rm -rf s"
for fs in "${SYSTEMS[@]}"; do
  printf '%-10s %14s %14s %11s %11s %11s\n' "$fs" "${WRITE[$fs]}" "${READ[$fs]}" "${UNTAR[$fs]}" "${LIST[$fs]}" "${REMOVE[$fs]}"
done

# ---- sequential read against the cipher's raw rate ----
# Both in wall-clock time, as dd's figures are, on the same (possibly shared) machine; and in
# CPU time, which a busy machine disturbs less: the device host's CPU for the read against the
# benchmark's CPU for decrypting as much.
rates=$(timeout "$STEP_LIMIT" "$WORK/bin/cryptdisk_bench" --benchmark_filter='BM_DecryptBlocks$' \
  --benchmark_format=json 2>/dev/null |
  python3 -c 'import json,sys; b = json.load(sys.stdin)["benchmarks"][0]; cpu = b["bytes_per_second"] / 1048576
print("%.1f %.1f" % (cpu * b["cpu_time"] / b["real_time"], cpu))')
read -r rawWall rawCpu <<<"$rates"
echo
awk -v read="${READ[velnor]}" -v raw="$rawWall" -v goal=$READ_GOAL_PERCENT 'BEGIN {
  printf "Card sequential read %.1f MiB/s; raw DecryptBlocks %.1f MiB/s: %.0f %% (goal >= %d %%)\n", read, raw, 100 * read / raw, goal }'
awk -v cpu="$HOST_READ_CPU" -v mib=$FILE_MIB -v raw="$rawCpu" 'BEGIN {
  printf "Per CPU-second: device host %.1f MiB (%.2f s for the read); raw DecryptBlocks %.1f MiB: %.0f %%\n",
    mib / cpu, cpu, raw, 100 * mib / cpu / raw }'
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"
