#!/usr/bin/env bash
# A mounted card's sequential read against the raw DecryptBlocks rate, repeated: the one figure
# of compare_encrypted_fs.sh that has a goal (>= 70 %), measured often enough to trust on a
# shared machine. Each round mounts the card afresh (so nothing comes from the page cache),
# reads a 100 MiB file with dd in 128 KiB blocks, and runs the cipher benchmark right after.
#
#   bench/driver/card_read_ratio.sh [BUILD_DIR]      (default: build)
#   ROUNDS=5   how many reads
#   PERF=1     also perf stat and perf record the device host during the last read
#   BACKING=/var/tmp   where the device (and so the card file) lies; default /dev/shm (tmpfs)
#
# Ratios are given both per CPU-second (device host CPU for the read against the benchmark's CPU
# for decrypting as much; a busy machine disturbs this little) and in wall-clock time.
#
# Measured on the 2-CPU development VM shared with builds, medians of 10 to 12 rounds, raw
# DecryptBlocks 430-470 MiB/s per CPU-second throughout (the cipher itself did not change):
#   blocks deciphered from the mapping, one thread:   170-200 MiB/s, wall 46-61 %, CPU 46-48 %
#   blocks read from the card file, two threads:      260-340 MiB/s, wall 80-97 %, CPU 68-75 %
#   ... and FUSE workers woken one at a time:          a third fewer context switches, CPU +3 %
#   deciphered from the mapping, two threads, page tables filled ahead (the card file is read
#   only through its mapping), quiet:                  187-217 MiB/s, wall 53-66 %, CPU 43-49 %
#   the same with the device on ext4 (BACKING=/var/tmp): 267-315 MiB/s, wall 77-94 %, CPU 58-80 %
# The first touch of a mapped page is the costly part on tmpfs (shared memory), not on ext4.
# On that VM the first touch of a mapped page costs about 7 us of page-table work, some 180 ms
# of CPU per 100 MiB, which the perf profile charges to the cipher loop that touched the page.
set -euo pipefail

BUILD_DIR=$(cd "${1:-build}" && pwd)
ROUNDS=${ROUNDS:-5}
BACKING=${BACKING:-/dev/shm}
PERF=${PERF:-0}
STEP_LIMIT=${STEP_LIMIT:-300}
FILE_MIB=100
BLOCK=128K
PASSWORD=bench-only-password
CARD=Bench
CARD_MB=256

for built in bin/velnorctl bin/devhost bin/cryptdisk.so bench/cryptdisk_bench; do
  [ -f "$BUILD_DIR/$built" ] || { echo "missing: $BUILD_DIR/$built" >&2; exit 2; }
done
if [ "$PERF" = 1 ]; then command -v perf >/dev/null || { echo "missing: perf (linux-perf)" >&2; exit 2; }; fi

WORK=$(mktemp -d "$BACKING/velnor-read.XXXXXX")
DEVICE="$WORK/device"
mkdir -p "$DEVICE"
# The programs as built now, so that a rebuild during the run cannot change them under it.
cp -a "$BUILD_DIR/bin" "$WORK/bin"
cp -a "$BUILD_DIR/bench/cryptdisk_bench" "$WORK/bin/"

ctl() { timeout "$STEP_LIMIT" "$WORK/bin/velnorctl" --device "$DEVICE" "$@"; }
mount_card() { printf '%s\n' "$PASSWORD" | ctl mount "$CARD" --password-stdin; }

cleanup() {
  set +e
  ctl dismount all >/dev/null 2>&1
  ctl devhost stop >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

host_pid() { pgrep -o -f "^$WORK/bin/devhost"; }

# Nanoseconds of CPU the device host's threads have run so far.
host_cpu_ns() {
  cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ sum += $1 } END { printf "%d", sum }'
}

printf '%s\n' "$PASSWORD" | ctl create "$CARD" --size "$CARD_MB" --password-stdin >/dev/null
folder=$(mount_card)
dd if=/dev/urandom of="$folder/big.bin" bs=1M count=$FILE_MIB conv=fsync status=none
ctl dismount "$CARD" >/dev/null

printf '%-6s %12s %12s %12s %12s %9s %9s\n' round "read MiB/s" "host CPU s" "raw MiB/s" "raw/CPU-s" "wall %" "CPU %"
for round in $(seq "$ROUNDS"); do
  folder=$(mount_card)
  pid=$(host_pid)
  perfStat=()
  if [ "$PERF" = 1 ] && [ "$round" = "$ROUNDS" ]; then
    perf stat -e task-clock,cycles,instructions,cache-misses,page-faults,context-switches -p "$pid" \
      -o "$WORK/perf-stat.txt" &
    perfStat=($!)
    perf record -g -p "$pid" -o "$WORK/perf.data" 2>/dev/null &
    perfStat+=($!)
    sleep 0.5
  fi
  before=$(host_cpu_ns "$pid")
  start=$(date +%s%N)
  timeout "$STEP_LIMIT" dd if="$folder/big.bin" of=/dev/null bs=$BLOCK status=none
  end=$(date +%s%N)
  after=$(host_cpu_ns "$pid")
  for watcher in "${perfStat[@]}"; do kill -INT "$watcher"; wait "$watcher" || true; done
  ctl dismount "$CARD" >/dev/null

  read -r rawWall rawCpu < <(timeout "$STEP_LIMIT" "$WORK/bin/cryptdisk_bench" --benchmark_filter='BM_DecryptBlocks$' \
    --benchmark_format=json 2>/dev/null |
    python3 -c 'import json,sys; b = json.load(sys.stdin)["benchmarks"][0]; cpu = b["bytes_per_second"] / 1048576
print("%.1f %.1f" % (cpu * b["cpu_time"] / b["real_time"], cpu))')
  awk -v r="$round" -v mib=$FILE_MIB -v wall=$((end - start)) -v cpu=$((after - before)) -v rawWall="$rawWall" \
    -v rawCpu="$rawCpu" 'BEGIN {
    read = mib / (wall / 1e9); perCpu = mib / (cpu / 1e9)
    printf "%-6s %12.1f %12.3f %12.1f %12.1f %8.0f%% %8.0f%%\n", r, read, cpu / 1e9, rawWall, rawCpu,
      100 * read / rawWall, 100 * perCpu / rawCpu }'
done
echo "Load average: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) CPUs"

if [ "$PERF" = 1 ]; then
  cat "$WORK/perf-stat.txt"
  perf report -i "$WORK/perf.data" --no-children --sort dso,symbol --stdio 2>/dev/null | grep -v '^#' | grep '%' | head -40
fi
