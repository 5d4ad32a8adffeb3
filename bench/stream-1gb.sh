#!/usr/bin/env bash
# Streams 1 GiB of ANSI-like text through `ansiscope --display=none --dump=/dev/null` and
# prints the throughput and the peak resident memory. The text comes from a generator
# through /dev/stdin, so nothing of that size is written to disk; BENCH_REAL_FILE=1 writes
# a real file in the temporary directory instead (it needs 1 GiB free).
#   usage: bash bench/stream-1gb.sh [BINARY] [MIB]
set -euo pipefail

bin=${1:-./build/ansiscope}
mib=${2:-1024}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# One MiB of text with the sequences art files use most: the benchmarks' generated art.
source "$(dirname "$0")/lib/inputs.sh"
make_input art "$work/chunk"
truncate -s 1048576 "$work/chunk"

generate() { for ((i = 0; i < mib; i++)); do cat "$work/chunk"; done; }

if [ "${BENCH_REAL_FILE:-0}" = 1 ]; then
  generate > "$work/big.ans"
  input="$work/big.ans"
  exec 3< /dev/null
else
  input=/dev/stdin
  exec 3< <(generate)
fi

# Peak RSS from the kernel's high-water mark, polled while the run lasts (memory is flat,
# so the last reading is the peak); /usr/bin/time -v is not needed.
start=$(date +%s.%N)
"$bin" --display=none --dump=/dev/null "$input" <&3 &
pid=$!
hwm_kb=0
while kill -0 "$pid" 2> /dev/null; do
  v=$(awk '/^VmHWM:/ {print $2}' "/proc/$pid/status" 2> /dev/null || true)
  [ -n "$v" ] && hwm_kb=$v
  sleep 0.2
done
wait "$pid" || { echo "ansiscope failed with exit code $?" >&2; exit 1; }
end=$(date +%s.%N)
exec 3<&-

seconds=$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')
echo "input:       $mib MiB of ANSI-like text via $input"
awk -v s="$seconds" -v m="$mib" -v k="$hwm_kb" 'BEGIN {
  printf "time:        %.2f s\n", s
  printf "throughput:  %.1f MB/s\n", m * 1048576 / 1e6 / s
  printf "peak RSS:    %d KiB (%.1f MiB)\n", k, k / 1024
}'
