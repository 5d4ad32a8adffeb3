#!/usr/bin/env bash
# Streams 1 GiB of ANSI-like text through `ansiscope --display=none --dump=/dev/null` and
# prints the throughput and the peak resident memory. The text comes from a generator
# through /dev/stdin, so nothing of that size is written to disk; BENCH_REAL_FILE=1 writes
# a real file beside the temporary directory instead (it needs 1 GiB free).
#   usage: bash bench/stream-1gb.sh [BINARY] [MIB]
set -euo pipefail

bin=${1:-./build/ansiscope}
mib=${2:-1024}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# One MiB of text with the sequences art files use most: colours, cursor moves, erase,
# CR LF and CP437 block characters. No music, bells or pauses: they would measure waits.
python3 - "$work/chunk" <<'PY'
import random, sys
random.seed(1)
out = bytearray()
blocks = bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xC4, 0xCD, 0xBA])
while len(out) < 1 << 20:
    r = random.random()
    if r < 0.30:
        out += b"\x1b[%d;%dm" % (random.choice([0, 1, 5]), 30 + random.randrange(8))
    elif r < 0.40:
        out += b"\x1b[%dm" % (40 + random.randrange(8))
    elif r < 0.45:
        out += b"\x1b[%d;%dH" % (1 + random.randrange(25), 1 + random.randrange(80))
    elif r < 0.50:
        out += b"\x1b[%d%s" % (1 + random.randrange(5), random.choice([b"A", b"B", b"C", b"D"]))
    elif r < 0.52:
        out += b"\x1b[K"
    elif r < 0.53:
        out += b"\x1b[2J"
    elif r < 0.60:
        out += b"\r\n"
    else:
        n = random.randrange(1, 24)
        out += bytes(random.choice(blocks) if random.random() < 0.4 else
                     random.randrange(32, 127) for _ in range(n))
open(sys.argv[1], "wb").write(bytes(out[: 1 << 20]))
PY

generate() { for ((i = 0; i < mib; i++)); do cat "$work/chunk"; done; }

if [ "${BENCH_REAL_FILE:-0}" = 1 ]; then
  generate > "$work/big.ans"
  input="$work/big.ans"
  run() { /usr/bin/time -v "$bin" --display=none --dump=/dev/null "$input"; }
else
  input=/dev/stdin
  run() { generate | /usr/bin/time -v "$bin" --display=none --dump=/dev/null /dev/stdin; }
fi

start=$(date +%s.%N)
run 2> "$work/time.txt"
end=$(date +%s.%N)

seconds=$(echo "$end - $start" | bc -l)
rss_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
echo "input:       $mib MiB of ANSI-like text via $input"
printf 'time:        %.2f s\n' "$seconds"
printf 'throughput:  %.1f MB/s\n' "$(echo "$mib * 1048576 / 1000000 / $seconds" | bc -l)"
printf 'peak RSS:    %d KiB (%.1f MiB)\n' "$rss_kb" "$(echo "$rss_kb / 1024" | bc -l)"
