#!/usr/bin/env bash
# Speed and memory of the art pictures (bench/art_png.cpp, built here with -O2): a 160-column
# BIN of 1,000 rows and of 20,000 rows to PNG; memory should grow with the canvas (2 bytes a
# cell) and not with the picture. Needs the vgabios font.
#   usage: bash bench/art_png.sh [BINARY]   (the binary is not used; the writers are linked in)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

c++ -O2 -std=c++20 -pthread -I"$src/src" "$src/bench/art_png.cpp" "$src/src/output/art_png.cpp" \
  "$src/src/output/png_writer.cpp" "$src/src/output/thumbnail.cpp" "$src/src/output/png_deflate.cpp" "$src/src/output/deflate_tables.cpp" "$src/src/pc/write_all.cpp" "$src/src/output/output_file.cpp" "$src/src/output/output_target.cpp" \
  "$src/src/render/text_render.cpp" "$src/src/render/font.cpp" "$src/src/render/cp437.cpp" "$src/src/render/sgr.cpp" \
  "$src/src/render/formats/"*.cpp "$src/src/host/sources/font_files.cpp" -lz -o "$work/art_png"
for rows in 1000 20000; do "$work/art_png" "$work" "$rows"; done
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
