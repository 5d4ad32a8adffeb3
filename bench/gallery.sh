#!/usr/bin/env bash
# A gallery of generated pieces (5,000 by default, half of them with SAUCE, in 10 folders)
# made in one run (--jobs, one job a core), then again over the same unchanged pieces, then
# after 10 pieces changed; beside a shell loop of ansilove making the same pictures (its
# PNG of each whole file) and ImageMagick's convert making a 160-pixel thumbnail of each.
# Prints the wall times, the ratios, the size of the site's index pages, and (with the web
# build's playwright-core, `make web-test-deps`) the index's load and filter times in
# chromium.
#   usage: bash bench/gallery.sh [BINARY] [PIECES]
# ansilove is installed with apt-get when missing (as root); without it, or without
# convert, the loop is left out.
set -euo pipefail

bin=$(realpath "${1:-./build/ansiscope}")
count=${2:-5000}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
if ! command -v ansilove >/dev/null && [ "$(id -u)" = 0 ]; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends ansilove >/dev/null 2>&1 || true
fi

work=$(mktemp -d /tmp/ansiscope-gallery-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/gen" "$work/art"
python3 "$(dirname "$0")/lib/many_art.py" "$work/gen" "$count" --sauce
# Ten folders, as a collection of packs unpacked.
i=0
for f in "$work"/gen/*.ans; do
  d="$work/art/pack$((i % 10))"
  mkdir -p "$d"
  mv "$f" "$d/"
  i=$((i + 1))
done
files=("$work"/art/*/*.ans)
echo "pieces: ${#files[@]} generated ($(du -sh "$work/art" | cut -f1)), $(nproc) cores"

seconds() { python3 -c "import time; print(time.monotonic())"; }
elapsed() { python3 -c "print(f'{$2 - $1:.2f}')"; }
gallery() { "$bin" --gallery="$work/site" "$work/art" 2>"$work/gallery.err" || { cat "$work/gallery.err"; exit 1; }; }

t0=$(seconds)
gallery
t1=$(seconds)
first=$(elapsed "$t0" "$t1")
echo "ansiscope --gallery, first run:            ${first} s ($(tail -1 "$work/gallery.err" | sed 's/^ansiscope: //'))"
t0=$(seconds)
gallery
t1=$(seconds)
second=$(elapsed "$t0" "$t1")
echo "ansiscope --gallery, second run unchanged: ${second} s ($(tail -1 "$work/gallery.err" | sed 's/^ansiscope: //'))"
for n in 0 1 2 3 4 5 6 7 8 9; do printf '\x1b[1;33mchanged\r\n' >>"${files[$((n * ${#files[@]} / 10))]}"; done
t0=$(seconds)
gallery
t1=$(seconds)
echo "ansiscope --gallery, 10 pieces changed:    $(elapsed "$t0" "$t1") s ($(tail -1 "$work/gallery.err" | sed 's/^ansiscope: //'))"
largest=$(ls -S "$work"/site/index*.html | head -1)
echo "  site: $(find "$work/site" -type f | wc -l) files, $(du -sh "$work/site" | cut -f1);" \
  "$(ls "$work"/site/index*.html | wc -l) index pages, the largest $(stat -c %s "$largest") bytes;" \
  "the filter's data $(stat -c %s "$work/site/gallery-data.js") bytes"

web=$(dirname "$0")/../build-web
if [ -x /usr/bin/chromium ] && [ -f "$web/node/node_modules/playwright-core/package.json" ]; then
  node "$(dirname "$0")/lib/gallery_pages.mjs" "$web" "$work/site" "04242"
else
  echo "  (no chromium or playwright-core in $web/node: the page times are left out)"
fi

if command -v ansilove >/dev/null && command -v convert >/dev/null; then
  mkdir -p "$work/peer"
  # The pictures, then their thumbnails: two loops, timed apart.
  t0=$(seconds)
  for f in "${files[@]}"; do
    ansilove -q -o "$work/peer/$(basename "$f").png" "$f" >/dev/null 2>&1 || true
  done
  t1=$(seconds)
  for f in "${files[@]}"; do
    out="$work/peer/$(basename "$f")"
    convert "$out.png" -resize 160x "$out.thumb.png" 2>/dev/null || true
  done
  t2=$(seconds)
  pictures=$(elapsed "$t0" "$t1")
  peer=$(elapsed "$t0" "$t2")
  echo "ansilove and convert, a process each a file in a shell loop: ${peer} s" \
    "(ansilove's pictures ${pictures} s, convert's thumbnails $(elapsed "$t1" "$t2") s;" \
    "$(find "$work/peer" -name '*.thumb.png' | wc -l) thumbnails)"
  python3 -c "print(f'  ratio: the first run is {$peer / $first:.1f}x faster than the loop ({$pictures / $first:.1f}x than ansilove alone); the unchanged second run {$peer / $second:.0f}x')"
else
  echo "ansilove or convert is not installed: the loop is left out"
fi
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
