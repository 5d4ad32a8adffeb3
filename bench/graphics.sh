#!/usr/bin/env bash
# Times the graphics library through the real binary, headless: flood fills of the whole
# screen, 1,000,000 random pixels and 10,000 circles. Each figure is the run's wall time
# less that of a run which only enters graphics mode, divided by the work done; then the
# in-process figures of graphics_bench when it sits beside the binary.
#   usage: bash bench/graphics.sh [BINARY] [ADAPTER]
set -euo pipefail

bin=${1:-./build/ansiscope}
adapter=${2:-vga}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

height=480
[ "$adapter" = ega ] && height=350

python3 - "$work" "$height" <<'PY'
import random, sys
work, height = sys.argv[1], int(sys.argv[2])
random.seed(9)
def write(name, data):
    open(f"{work}/{name}.ans", "wb").write(data)
write("baseline", b"\x1b[G1;1;1p")
# Every fill covers the whole screen: no pixel has the border colour 15.
fills = bytearray()
for i in range(200):
    fills += b"\x1b[G%dm\x1b[G320;240;15F" % (1 + i % 14)
write("fill", bytes(fills))
write("random", b"\x1b[G20000r" * 50)
# A serpentine: walls on every even column, open at alternate ends, filled 20 times.
walls = b"".join(b"\x1b[G%d;%d;%d;%dL" % (x, (x // 2) % 2, x, height - 2 + (x // 2) % 2) for x in range(0, 640, 2))
walls_only = walls
serpentine = walls + b"".join(b"\x1b[G%dm\x1b[G1;1;15F" % (1 + i % 14) for i in range(20))
write("walls", walls_only)
write("serpentine", serpentine)
circles = bytearray()
for i in range(10000):
    circles += b"\x1b[G%d;%d;%dO" % (random.randrange(640), random.randrange(480), random.randrange(1, 240))
write("circles", bytes(circles))
PY

# Best of three wall times of one run, in nanoseconds.
time_run() {
  local best=0
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$bin" --display=none --adapter="$adapter" --dump=/dev/null "$work/$1.ans"
    end=$(date +%s%N)
    local t=$((end - start))
    if [ "$best" -eq 0 ] || [ "$t" -lt "$best" ]; then best=$t; fi
  done
  echo "$best"
}

base=$(time_run baseline)
fill=$(time_run fill)
random=$(time_run random)
circles=$(time_run circles)
walls=$(time_run walls)
serpentine=$(time_run serpentine)

awk -v base="$base" -v fill="$fill" -v walls="$walls" -v serp="$serpentine" -v random="$random" -v circles="$circles" -v a="$adapter" 'BEGIN {
  printf "adapter %s, start-up run %.1f ms\n", a, base / 1e6
  f = (fill - base) / 200
  printf "flood fill, whole screen: %.3f ms per fill (200 fills)\n", f / 1e6
  s = (serp - walls) / 20
  printf "flood fill, serpentine of 320 walls: %.3f ms per fill (%.1fx the open screen)\n", s / 1e6, s / f
  r = random - base
  printf "random pixels: %.1f ms per 1,000,000 (%.1f ns per pixel)\n", r / 1e6, r / 1e6
  c = circles - base
  printf "circles: %.1f ms per 10,000 (%.2f us per circle, radii 1 to 239)\n", c / 1e6, c / 1e7
}'

# The same work in process, without the parsing of the file, when the build has it.
lib_bench="$(dirname "$bin")/graphics_bench"
if [ -x "$lib_bench" ]; then
  echo "in process:"
  "$lib_bench"
fi
