#!/usr/bin/env bash
# Speed of the PNG writers (bench/png_encode.cpp, built here with -O2): the text screen,
# the framebuffer, and a tall canvas on one core and on every core. Needs the vgabios font.
#   usage: bash bench/png.sh [BINARY]   (the binary is not used; the writers are linked in)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

h=$src/src/platform/host
c++ -O2 -std=c++20 -pthread -I"$src/src" "$src/bench/png_encode.cpp" "$h/png_writer.cpp" \
  "$h/text_render.cpp" "$h/font.cpp" "$h/output_file.cpp" "$h/cp437.cpp" \
  $(pkg-config --cflags --libs spng) -lz -o "$work/png_encode"
"$work/png_encode" "$work"
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg)"
