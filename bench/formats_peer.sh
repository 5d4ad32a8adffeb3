#!/usr/bin/env bash
# The BBS formats (PCBoard, Avatar/0, Tundra) and the full picture's frame next to
# ansilove, pixel for pixel with ansilove's own font: the counts of pixels and cells that
# differ, and why (bench/lib/formats_peer.py).
#   usage: bash bench/formats_peer.sh [BINARY]
# ansilove and ImageMagick are installed with apt-get when missing (as root).
set -euo pipefail

bin=$(realpath "${1:-./build/ansiscope}")
src=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
need=()
command -v ansilove >/dev/null || need+=(ansilove)
command -v convert >/dev/null || need+=(imagemagick)
if [ ${#need[@]} -gt 0 ]; then
  if [ "$(id -u)" = 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${need[@]}" >/dev/null
  else
    echo "missing: ${need[*]}; run: sudo apt-get install -y ${need[*]}" >&2
    exit 1
  fi
fi
work=$(mktemp -d /tmp/ansiscope-formats-peer-XXXXXX)
trap 'rm -rf "$work"' EXIT
python3 "$src/bench/lib/formats_peer.py" "$bin" "$src" "$work"
