#!/usr/bin/env bash
# Archive rendering: a folder of generated art files (500 by default) and the shared corpus,
# read in place, rendered to full-canvas PNGs three ways: one ansiscope run with --jobs (one
# job a core), one ansiscope process per file in a shell loop, and one ansilove process per
# file in a shell loop. Prints the three wall times and the ratios.
#   usage: bash bench/archive.sh [BINARY] [FILES] [CORPUS_DIR]
# ansilove is installed with apt-get when missing (as root); without it its column is left out.
set -euo pipefail

bin=$(realpath "${1:-./build/ansiscope}")
count=${2:-500}
corpus=${3:-$(dirname "$0")/../../shared/corpus}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
if ! command -v ansilove >/dev/null && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ansilove >/dev/null 2>&1 || true
fi

work=$(mktemp -d /tmp/ansiscope-archive-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/art"
# Small art files: 20 to 60 rows of colours and blocks.
python3 "$(dirname "$0")/lib/many_art.py" "$work/art" "$count"
inputs=("$work/art")
files=("$work"/art/*.ans)
if [ -d "$corpus" ]; then
  inputs+=("$corpus")
  for f in "$corpus"/*; do case "$f" in *.ans|*.ANS) files+=("$f") ;; esac; done
fi
echo "inputs: ${#files[@]} files ($count generated, the rest from $corpus), $(nproc) cores"

seconds() { python3 -c "import time; print(time.monotonic())"; }
elapsed() { python3 -c "print(f'{$2 - $1:.2f}')"; }

mkdir -p "$work/one" "$work/loop" "$work/peer"
t0=$(seconds)
"$bin" --display=none --canvas=full --png="$work/one/%d/%n.png" "${inputs[@]}" 2>/dev/null || true
t1=$(seconds)
for f in "${files[@]}"; do
  "$bin" --display=none --canvas=full --png="$work/loop/$(basename "$f").png" "$f" 2>/dev/null || true
done
t2=$(seconds)
parallel=$(elapsed "$t0" "$t1")
loop=$(elapsed "$t1" "$t2")
echo "ansiscope --jobs=$(nproc), one run:       ${parallel} s ($(find "$work/one" -name '*.png' | wc -l) PNGs)"
echo "ansiscope, a process a file in a loop: ${loop} s"
python3 -c "print(f'  ratio: the one run is {$loop / $parallel:.1f}x faster than the loop (goal: 3x)')"
if command -v ansilove >/dev/null; then
  t3=$(seconds)
  for f in "${files[@]}"; do
    ansilove -q -o "$work/peer/$(basename "$f").png" "$f" >/dev/null 2>&1 || true
  done
  t4=$(seconds)
  peer=$(elapsed "$t3" "$t4")
  echo "ansilove, a process a file in a loop:  ${peer} s"
  python3 -c "print(f'  ratio: the one run is {$peer / $parallel:.1f}x faster than the ansilove loop (goal: 10x)')"
else
  echo "ansilove is not installed: its loop is left out"
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
