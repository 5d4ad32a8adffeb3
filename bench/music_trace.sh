#!/usr/bin/env bash
# Plays a long tune headless on virtual time with --trace and prints how much faster than
# real time it ran: the music's length (last traced tick) over the wall time of the run.
#   usage: bash bench/music_trace.sh [BINARY] [MINUTES]
set -euo pipefail

bin=${1:-./build/ansiscope}
minutes=${2:-3}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Pieces of about 250 characters each, one after another: every Ctrl-N waits for the piece
# before it, so the run spends nearly all its time in music waits.
python3 - "$work/tune.ans" "$minutes" <<'PY'
import random, sys
random.seed(4)
path, minutes = sys.argv[1], float(sys.argv[2])
ticks_wanted = minutes * 60 * 1193182 / 65536
out = bytearray()
ticks = 0
while ticks < ticks_wanted:
    tempo = random.choice([90, 120, 150, 180])
    piece = b"T%dO%d" % (tempo, random.randrange(2, 6))
    while len(piece) < 240:
        length = random.choice([4, 8, 8, 16])
        piece += random.choice([b"C", b"D", b"E", b"F", b"G", b"A", b"B"])
        piece += random.choice([b"", b"", b"#", b"-"]) + b"%d" % length
        ticks += max(1, round(4368 / (tempo * length)))
    out += b"\x1b[M" + piece + b"\x0e" + b"\x1b[1;%dmnote\r\n" % (31 + random.randrange(7))
out += b"\x1b[M\x0e"
open(path, "wb").write(out)
PY

start=$(date +%s%N)
"$bin" --display=none --trace="$work/tune.trace" "$work/tune.ans"
end=$(date +%s%N)

last_tick=$(tail -n 1 "$work/tune.trace" | cut -d' ' -f1)
python3 - "$last_tick" "$start" "$end" "$(wc -l < "$work/tune.trace")" <<'PY'
import sys
last_tick, start, end, lines = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
music_s = last_tick * 65536 / 1193182
wall_s = (end - start) / 1e9
print(f"music {music_s:.1f} s ({last_tick} ticks, {lines} speaker changes)")
print(f"wall  {wall_s * 1000:.1f} ms")
print(f"speed {music_s / wall_s:.0f} x real time")
PY
