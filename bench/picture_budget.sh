#!/usr/bin/env bash
# The picture budget: a thumbnail in bounded memory, and pictures past the budget refused
# at once. Peak resident memory and time of --png of a 160x20,000 BIN (art-like cells)
# without and with --thumbnail=200 (goal: under 40 MB with it), on every core it may use
# and on two of them;
# the same at --scale=8 of 2,000 rows; then files past the budget, refused before any
# output (goal: exit 64 in milliseconds).
#   usage: bash bench/picture_budget.sh [BINARY]
set -euo pipefail

bin=$(realpath "${1:-./build/ansiscope}")
work=$(mktemp -d /tmp/ansiscope-budget-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Runs of blocks and shades in changing colours, some letters: ROWS rows of 160 columns.
make_bin() {
  python3 - "$1" "$2" <<'PY'
import sys
rows, out = int(sys.argv[1]), sys.argv[2]
data = bytearray()
seed = 1
for i in range(160 * rows):
    seed = (seed * 1103515245 + 12345) & 0xFFFFFFFF
    r = seed >> 16
    ch = ord('A') + r % 26 if r % 7 == 0 else b"\xb0\xb1\xb2\xdb\xdc\xdf "[r % 7]
    data += bytes([ch, (i // 37 + r % 3) & 0xFF])
open(out, "wb").write(data)
PY
}
make_bin 20000 "$work/tall.bin"
# The first two cores this bench may use: a caller's taskset is kept, not overridden.
two_cpus=$(python3 -c 'import os; print(",".join(map(str, sorted(os.sched_getaffinity(0))[:2])))')
make_bin 2000 "$work/short.bin"

measure() {  # measure LABEL CPUS ARGS...: one line of figures
  local label=$1 cpus=$2
  shift 2
  local runner=()
  [ "$cpus" = all ] || runner=(taskset -c "$cpus")
  "${runner[@]}" /usr/bin/time -f '%e %M' -o "$work/time" "$bin" --display=none "$@" \
    >/dev/null 2>"$work/err" || true
  read -r seconds rss_kb < <(tail -1 "$work/time")
  printf '%-44s %-6s %7.2f s %8.1f MB peak RSS\n' "$label" "$cpus" "$seconds" \
    "$(echo "$rss_kb / 1024" | bc -l)"
}

echo "== --png of a 160x20,000 BIN (1280x320,000 pixels)"
for cpus in all "$two_cpus"; do
  measure "no thumbnail" "$cpus" --png="$work/a.png" "$work/tall.bin"
  measure "--thumbnail=200 (goal: under 40 MB)" "$cpus" --png="$work/a.png" --thumbnail=200 \
    "$work/tall.bin"
done
echo "== --scale=8 of a 160x2,000 BIN (10240x256,000 pixels)"
for cpus in all "$two_cpus"; do
  measure "--scale=8" "$cpus" --scale=8 --png="$work/b.png" "$work/short.bin"
  measure "--scale=8 --thumbnail=200" "$cpus" --scale=8 --png="$work/b.png" --thumbnail=200 \
    "$work/short.bin"
done
echo "== past the budget: refused before any output"
for args in "--scale=8 --png=$work/c.png $work/tall.bin" \
  "--scale=3 --png=$work/c.png --thumbnail=4096 $work/tall.bin"; do
  # shellcheck disable=SC2086
  code=0; /usr/bin/time -f '%e %M' -o "$work/time" "$bin" --display=none $args 2>"$work/err" || code=$?
  read -r seconds rss_kb < <(tail -1 "$work/time")
  printf 'exit %d in %.2f s, %s, files left: %s\n' "$code" "$seconds" "$(cat "$work/err")" \
    "$(ls "$work" | grep -c '^c\.' || true)"
done
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
