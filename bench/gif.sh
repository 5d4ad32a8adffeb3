#!/usr/bin/env bash
# --gif of the shared corpus's KS-URBAN.ANS (a 1.2 MB cursor animation) fed at 2400 baud:
# the frames, the run's wall and CPU time, and the µs a frame, with and without the GIF
# (the rest is the emulation); the GIF's bytes. With BENCH_BEFORE=OTHER_BINARY (a build of
# an earlier commit) the same for it, the ratio of the two, and whether the GIFs are the
# same bytes. Also the shipped examples at 300 baud, which draw in text and graphics.
#   usage: bench/gif.sh [BINARY]   BENCH_RUNS runs (default 5), the median of each
set -euo pipefail

bin=${1:-./build/ansiscope}
runs=${BENCH_RUNS:-5}
before=${BENCH_BEFORE:-}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
src=$(cd "$(dirname "$0")/.." && pwd)
corpus=${BENCH_CORPUS:-}
for c in "$src/../shared/corpus" "$src/../../shared/corpus"; do
  [ -z "$corpus" ] && [ -d "$c" ] && corpus=$c
done
work=$(mktemp -d /tmp/ansiscope-gif-XXXXXX)
trap 'rm -rf "$work"' EXIT

median_of() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure CMD...: the median wall ms and CPU ms of $runs runs.
measure() {
  local walls=() cpus=() start end cpu
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -f "%U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
      echo "failed: $* ($(head -c 200 "$work/err"))" >&2
      echo "- -"
      return
    }
    end=$(date +%s%N)
    walls+=($(((end - start) / 1000000)))
    cpu=$(tail -n 1 "$work/time" | awk '{ printf "%d\n", ($1 + $2) * 1000 }')
    cpus+=("$cpu")
  done
  echo "$(median_of "${walls[@]}") $(median_of "${cpus[@]}")"
}

# The frames of a GIF: its image descriptors, found by walking the blocks.
frames_of() {
  python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], "rb").read()
i = 13 + (3 << ((d[10] & 7) + 1) if d[10] & 0x80 else 0)
frames = 0
def skip_blocks(i):
    while d[i]:
        i += d[i] + 1
    return i + 1
while i < len(d) and d[i] != 0x3B:
    if d[i] == 0x21:
        i = skip_blocks(i + 2)
    elif d[i] == 0x2C:
        frames += 1
        flags = d[i + 9]
        i += 10 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
        i = skip_blocks(i + 1)
    else:
        break
print(frames)
PY
}

fmt='%-22s %-8s %7s %8s %8s %10s %10s %11s\n'
echo "ansiscope: $("$bin" --version)   cores: $(nproc)   load: $(cut -d' ' -f1-3 /proc/loadavg)   runs: $runs"
# shellcheck disable=SC2059
printf "$fmt" file binary frames wall_ms cpu_ms us_a_frame gif_bytes no_gif_ms

# one FILE BAUD LABEL BINARY: a line; sets last_us and last_gif.
one() {
  local file=$1 baud=$2 label=$3 b=$4 ms cpu base_ms frames us
  read -r ms cpu < <(measure "$b" --display=none --baud="$baud" --gif="$work/$label.gif" "$file")
  read -r base_ms _ < <(measure "$b" --display=none --baud="$baud" --dump=/dev/null "$file")
  frames=$(frames_of "$work/$label.gif")
  # Wall time, to the millisecond (the CPU time is counted in 10 ms): one thread works.
  us=$(awk -v c="$ms" -v f="$frames" 'BEGIN { if (f > 0) printf "%.2f", c * 1000 / f; else print "-" }')
  # shellcheck disable=SC2059
  printf "$fmt" "$(basename "$file")" "$label" "$frames" "$ms" "$cpu" "$us" \
    "$(stat -c %s "$work/$label.gif")" "$base_ms"
  last_us=$us
}

compare() {
  local file=$1 baud=$2 after_us before_us
  one "$file" "$baud" after "$bin"
  after_us=$last_us
  if [ -n "$before" ]; then
    one "$file" "$baud" before "$before"
    before_us=$last_us
    if cmp -s "$work/after.gif" "$work/before.gif"; then same="the same bytes"; else same="DIFFERENT bytes"; fi
    echo "  before / after: $(awk -v a="$before_us" -v b="$after_us" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }') the time a frame; the GIFs are $same"
  fi
}

if [ -f "$corpus/KS-URBAN.ANS" ]; then
  compare "$corpus/KS-URBAN.ANS" 2400
else
  echo "KS-URBAN.ANS: no corpus found (BENCH_CORPUS=DIR), left out"
fi
for f in "$src/examples/animation.ans" "$src/examples/graphics.ans" "$src/examples/demo.ans"; do
  [ -f "$f" ] && compare "$f" 300
done
echo "us_a_frame = the run's wall time with --gif / the frames (the program runs on one thread);"
echo "no_gif_ms = the same run's wall time with --dump instead (the emulation alone)."
[ -n "$before" ] || echo "Set BENCH_BEFORE=BINARY to measure an earlier build beside this one."
