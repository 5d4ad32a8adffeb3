#!/usr/bin/env bash
# Bytes per frame of the terminal display, on the final screens of real ANSI files: the
# first frame (a full redraw of the picture), a frame where every cell changed, a frame
# with one cell changed, and the renderer's time per full frame (bench/terminal_frames.cpp,
# built here with -O2 against the renderer's sources).
#   usage: bash bench/terminal_frames.sh [BINARY] [DIRECTORY OF .ans FILES]
set -euo pipefail

bin=${1:-./build/ansiscope}
src=$(cd "$(dirname "$0")/.." && pwd)
dir=${2:-$src/examples}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

g++ -std=c++20 -O2 -I"$src/src" -o "$work/terminal_frames" "$src/bench/terminal_frames.cpp" \
  "$src/src/host/terminal/terminal_render.cpp" "$src/src/render/cp437.cpp" \
  "$src/src/output/dump.cpp" "$src/src/render/sgr.cpp"

dumps=()
shopt -s nullglob nocaseglob
for f in "$dir"/*.ans; do
  name=$(basename "$f")
  "$bin" --display=none --dump="$work/${name%.*}.dump" "$f" >/dev/null 2>&1 || continue
  dumps+=("$work/${name%.*}.dump")
done
[ ${#dumps[@]} -gt 0 ] || { echo "no .ans files in $dir" >&2; exit 1; }
"$work/terminal_frames" "${dumps[@]}"
echo "(bytes per frame as written to the terminal; a full 80x25 frame of 16-colour text"
echo " without any attribute change is 2,000 glyph bytes plus 24 line changes)"
