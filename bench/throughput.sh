#!/usr/bin/env bash
# The interpreter's throughput, headless (--display=none --dump=/dev/null), on four inputs
# made on the fly: plain text, generated art (many colour and cursor sequences), random
# bytes and sequence-dense text. For each: MB/s (median of BENCH_RUNS runs on BENCH_MIB
# MiB) and callgrind's instructions per input byte (on 2 MiB, less the instructions of an
# empty file; immune to the machine's noise), for the file fed a byte at a time
# (ANSISCOPE_FEED=bytewise, the reference) and a read-ahead block at a time, with the
# ratios; and the peak memory of the block-at-a-time run.
# Usage: bench/throughput.sh BINARY   (BENCH_MIB=100 BENCH_RUNS=5 by default)
set -euo pipefail

bin=${1:-./build/ansiscope}
mib=${BENCH_MIB:-100}
runs=${BENCH_RUNS:-5}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-throughput-XXXXXX)
trap 'rm -rf "$work"' EXIT

# One MiB of each input; the larger inputs repeat it.
source "$(dirname "$0")/lib/inputs.sh"
for k in plain art random dense; do make_input "$k" "$work/$k.1"; done
inputs=(plain art random dense)
for k in "${inputs[@]}"; do
  for ((i = 0; i < mib; i++)); do cat "$work/$k.1"; done >"$work/$k.big"
  cat "$work/$k.1" "$work/$k.1" >"$work/$k.small"
done
: >"$work/empty"

# run FEED FILE: seconds of one run (and the peak RSS in KiB on the second line).
run() {
  local feed=$1 file=$2 start end
  if [ -x /usr/bin/time ]; then
    ANSISCOPE_FEED=$feed /usr/bin/time -f "%e %M" -o "$work/time" \
      "$bin" --display=none --dump=/dev/null "$file"
    cat "$work/time"
  else
    start=$(date +%s%N)
    ANSISCOPE_FEED=$feed "$bin" --display=none --dump=/dev/null "$file"
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.3f 0\n", ns / 1e9 }'
  fi
}

# median FEED FILE: MB/s of the median run, and the largest peak RSS.
median() {
  local feed=$1 file=$2 bytes
  bytes=$(stat -c %s "$file")
  for ((r = 0; r < runs; r++)); do run "$feed" "$file"; done | sort -n |
    awk -v b="$bytes" '{ t[NR] = $1; if ($2 > m) m = $2 }
      END { s = t[int((NR + 1) / 2)]; if (s <= 0) s = 0.001; printf "%.0f %d\n", b / 1e6 / s, m }'
}

have_callgrind=0
command -v valgrind >/dev/null && have_callgrind=1
# instructions FEED FILE: callgrind's instruction count of one run.
instructions() {
  ANSISCOPE_FEED=$1 valgrind --tool=callgrind --callgrind-out-file=/dev/null "$bin" \
    --display=none --dump=/dev/null "$2" 2>&1 | awk '/Collected/ { print $NF }'
}

echo "input: $mib MiB each (median of $runs runs); instructions on 2 MiB, less an empty file's"
printf '%-8s %14s %14s %7s %12s %12s %7s %10s\n' input "bytewise MB/s" "blocks MB/s" ratio \
  "bytewise I/B" "blocks I/B" ratio "peak RSS"
if [ $have_callgrind = 1 ]; then
  base_ref=$(instructions bytewise "$work/empty")
  base_new=$(instructions blocks "$work/empty")
fi
for k in "${inputs[@]}"; do
  read -r ref_mbs _ < <(median bytewise "$work/$k.big")
  read -r new_mbs new_rss < <(median blocks "$work/$k.big")
  ref_ipb=- new_ipb=- ipb_ratio=-
  if [ $have_callgrind = 1 ]; then
    small=$(stat -c %s "$work/$k.small")
    ref_ipb=$(awk -v a="$(instructions bytewise "$work/$k.small")" -v b="$base_ref" -v n="$small" \
      'BEGIN { printf "%.1f", (a - b) / n }')
    new_ipb=$(awk -v a="$(instructions blocks "$work/$k.small")" -v b="$base_new" -v n="$small" \
      'BEGIN { printf "%.1f", (a - b) / n }')
    ipb_ratio=$(awk -v a="$ref_ipb" -v b="$new_ipb" 'BEGIN { printf "%.2fx", a / b }')
  fi
  printf '%-8s %14s %14s %7s %12s %12s %7s %7s KiB\n' "$k" "$ref_mbs" "$new_mbs" \
    "$(awk -v a="$new_mbs" -v b="$ref_mbs" 'BEGIN { printf "%.2fx", a / b }')" \
    "$ref_ipb" "$new_ipb" "$ipb_ratio" "$new_rss"
done
[ $have_callgrind = 1 ] || echo "(valgrind is not installed: no instruction counts)"
