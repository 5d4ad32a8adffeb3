#!/usr/bin/env bash
# What a text mode costs a run, headless (--display=none --dump=/dev/null): the same inputs
# (plain text, generated art, random bytes, sequence-dense text; bench/lib/inputs.sh) run in
# 80x25, 80x50, 132x50 and 255x255. For each: MB/s (median of BENCH_RUNS runs on BENCH_MIB
# MiB) and callgrind's instructions per input byte (on 2 MiB, less an empty file's run in
# the same mode; immune to the machine's noise), with each mode's ratio to 80x25: time
# per byte over 80x25's. The goal: at most 1.10x for 80x50 and 132x50.
# Usage: bench/text_modes.sh BINARY   (BENCH_MIB=50 BENCH_RUNS=5 by default)
set -euo pipefail

bin=${1:-./build/ansiscope}
mib=${BENCH_MIB:-50}
runs=${BENCH_RUNS:-5}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-text-modes-XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/lib/inputs.sh"
inputs=(plain art random dense)
for k in "${inputs[@]}"; do
  make_input "$k" "$work/$k.1"
  for ((i = 0; i < mib; i++)); do cat "$work/$k.1"; done >"$work/$k.big"
  cat "$work/$k.1" "$work/$k.1" >"$work/$k.small"
done
: >"$work/empty"
modes=(80x25 80x50 132x50 255x255)

# seconds MODE FILE: one run's wall-clock seconds.
seconds() {
  local start end
  start=$(date +%s%N)
  "$bin" --display=none --text-mode="$1" --dump=/dev/null "$2"
  end=$(date +%s%N)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}

# rates FILE: MB/s of the median run in each mode, the modes taken in turn within each
# round so that the machine's drifting load falls on all of them alike.
rates() {
  local bytes
  bytes=$(stat -c %s "$1")
  for ((r = 0; r < runs; r++)); do
    for mode in "${modes[@]}"; do echo "$mode $(seconds "$mode" "$1")"; done
  done >"$work/times"
  for mode in "${modes[@]}"; do
    awk -v m="$mode" '$1 == m { print $2 }' "$work/times" | sort -n |
      awk -v b="$bytes" -v m="$mode" '{ t[NR] = $1 } END { s = t[int((NR + 1) / 2)];
        if (s <= 0) s = 0.001; printf "%s %.0f\n", m, b / 1e6 / s }'
  done
}

have_callgrind=0
command -v valgrind >/dev/null && have_callgrind=1
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" --display=none \
    --text-mode="$1" --dump=/dev/null "$2" 2>&1 | awk '/Collected/ { print $NF }'
}

echo "input: $mib MiB each (median of $runs runs); instructions on 2 MiB, less an empty file's"
printf '%-7s %-8s %8s %12s %12s %12s\n' input mode "MB/s" "time ratio" "instr/byte" "instr ratio"
for k in "${inputs[@]}"; do
  base_mbs="" base_ipb=""
  rates "$work/$k.big" >"$work/rates"
  for mode in "${modes[@]}"; do
    rate=$(awk -v m="$mode" '$1 == m { print $2 }' "$work/rates")
    ipb=-
    if [ $have_callgrind = 1 ]; then
      small=$(stat -c %s "$work/$k.small")
      ipb=$(awk -v a="$(instructions "$mode" "$work/$k.small")" \
        -v b="$(instructions "$mode" "$work/empty")" -v n="$small" \
        'BEGIN { printf "%.1f", (a - b) / n }')
    fi
    [ -z "$base_mbs" ] && base_mbs=$rate && base_ipb=$ipb
    time_ratio=$(awk -v a="$base_mbs" -v b="$rate" 'BEGIN { printf "%.2fx", a / b }')
    ipb_ratio=-
    [ "$ipb" != - ] && ipb_ratio=$(awk -v a="$ipb" -v b="$base_ipb" 'BEGIN { printf "%.2fx", a / b }')
    printf '%-7s %-8s %8s %12s %12s %12s\n' "$k" "$mode" "$rate" "$time_ratio" "$ipb" "$ipb_ratio"
  done
done
[ $have_callgrind = 1 ] || echo "(valgrind is not installed: no instruction counts)"
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
