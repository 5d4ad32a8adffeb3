#!/usr/bin/env bash
# Speed of the PNG writers (bench/png_encode.cpp, built here with -O2): the text screen,
# the framebuffer, and a tall canvas on one core and on every core. Needs the vgabios font.
#   usage: bash bench/png.sh [BINARY]   (the binary is not used; the writers are linked in)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

c++ -O2 -std=c++20 -pthread -I"$src/src" "$src/bench/png_encode.cpp" "$src/src/output/png_writer.cpp" "$src/src/output/thumbnail.cpp" "$src/src/output/png_deflate.cpp" "$src/src/output/deflate_tables.cpp" "$src/src/pc/write_all.cpp" \
  "$src/src/render/text_render.cpp" "$src/src/render/font.cpp" "$src/src/output/output_file.cpp" "$src/src/output/output_target.cpp" \
  "$src/src/render/cp437.cpp" "$src/src/host/sources/font_files.cpp" \
  -lz -o "$work/png_encode"
"$work/png_encode" "$work"
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
