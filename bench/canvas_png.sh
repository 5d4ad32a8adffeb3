#!/usr/bin/env bash
# --canvas=full PNGs of 1 MB of art next to ansilove's PNG of the same file: on one core
# (the first this script may use) and on every core, the wall time, CPU time (user + system), CPU ns a pixel,
# peak RSS and PNG size, with ansilove's time over ours (speed) and our size over its (size).
# ansilove runs on one thread, so its time is the same on one core and on all. Inputs:
# generated art (80-column rows of SGR colours, CP437 blocks, cursor moves, CR LF) of 1 MB
# and 10 MB, and 1 MB of the shared corpus's scrolling art laid end to end when the corpus
# is there (ours only: ansilove reads the joined files' screen clears otherwise). Then the --png-level trade on the 1 MB art, one core.
#   usage: bench/canvas_png.sh [BINARY]   BENCH_RUNS runs (default 5), the median of each
# Without ansilove (apt-get install ansilove) its rows are left out. ansilove is run on the
# 10 MB art only with BENCH_PEER_10M=1 (it holds the whole picture: about 1.7 GB).
set -euo pipefail

bin=${1:-./build/ansiscope}
runs=${BENCH_RUNS:-5}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs GNU time (apt-get install time)" >&2; exit 1; }
src=$(cd "$(dirname "$0")/.." && pwd)
corpus=${BENCH_CORPUS:-}
for c in "$src/../shared/corpus" "$src/../../shared/corpus"; do
  [ -z "$corpus" ] && [ -d "$c" ] && corpus=$c
done
work=$(mktemp -d /tmp/ansiscope-canvas-XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$corpus" <<'PY'
import os, random, sys
work, corpus = sys.argv[1], sys.argv[2]
blocks = bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xFE, 0x20])
for name, size in (("gen-1m.ans", 1_000_000), ("gen-10m.ans", 10_000_000)):
    rnd = random.Random(1)
    out = bytearray()
    while len(out) < size:
        col = 0
        while col < 80:
            r = rnd.random()
            if r < 0.2:
                out += b"\x1b[%d;%d;%dm" % (rnd.choice([0, 1]), 30 + rnd.randrange(8),
                                            40 + rnd.randrange(8))
            if r < 0.05 and col < 75:
                n = rnd.randint(1, 4)
                out += b"\x1b[%dC" % n
                col += n
                continue
            run = min(80 - col, rnd.randint(1, 6))
            out += bytes([rnd.choice(blocks)]) * run
            col += run
        out += b"\x1b[0m\r\n"
    open(os.path.join(work, name), "wb").write(bytes(out[:size]))
# Real art that scrolls (not the cursor animations), each cut at its Ctrl-Z (the SAUCE
# record follows it), one after another until 1 MB.
names = ["LD-TFGS.ANS", "20fobmain.ans", "STARACID.ANS", "blademaster_issue136.ans",
         "cpbug1.ans", "aeleus-usta1.ans"]
parts = []
for n in names:
    path = os.path.join(corpus, n) if corpus else ""
    if path and os.path.isfile(path):
        data = open(path, "rb").read()
        parts.append(data.split(b"\x1a")[0] + b"\x1b[0m\r\n")
if parts:
    out = bytearray()
    while len(out) < 1_000_000:
        for p in parts:
            out += p
    open(os.path.join(work, "corpus-1m.ans"), "wb").write(bytes(out))
PY

# median_of N...: the middle value.
median_of() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# measure CMD...: the median wall ms, CPU ms and peak RSS KB of $runs runs.
measure() {
  local walls=() cpus=() rsss=() start end
  for _ in $(seq "$runs"); do
    start=$(date +%s%N)
    /usr/bin/time -f "%M %U %S" -o "$work/time" "$@" >/dev/null 2>"$work/err" || {
      echo "failed: $* ($(head -c 200 "$work/err"))" >&2
      echo "- - -"
      return
    }
    end=$(date +%s%N)
    walls+=($(((end - start) / 1000000)))
    read -r kb cpu < <(tail -n 1 "$work/time" | awk '{ printf "%d %d\n", $1, ($2 + $3) * 1000 }')
    cpus+=("$cpu")
    rsss+=("$kb")
  done
  echo "$(median_of "${walls[@]}") $(median_of "${cpus[@]}") $(median_of "${rsss[@]}")"
}

# Pixels of a PNG, from its header.
png_pixels() {
  od -An -tu1 -j16 -N8 "$1" |
    awk '{ printf "%d\n", ((($1*256+$2)*256+$3)*256+$4) * ((($5*256+$6)*256+$7)*256+$8) }'
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || b == "-" || b == 0) print "-"; else printf "%.2f", a / b }'; }

have_ansilove=0
command -v ansilove >/dev/null && have_ansilove=1
have_taskset=0
command -v taskset >/dev/null && have_taskset=1
cores=$(nproc)
echo "ansiscope: $("$bin" --version)   cores: $cores   load: $(cut -d' ' -f1-3 /proc/loadavg)   runs: $runs"
if [ $have_ansilove = 1 ]; then
  echo "ansilove: $(ansilove -v 2>&1 | head -n 1)"
else
  echo "ansilove: not installed, its rows left out (apt-get install ansilove)"
fi
[ $have_taskset = 1 ] || echo "taskset: not found, the one-core rows left out"

fmt='%-14s %-18s %5s %8s %8s %9s %9s %10s %6s %6s\n'
# shellcheck disable=SC2059
printf "$fmt" input program cores wall_ms cpu_ms cpu_ns_px rss_kb png_bytes speed size

# row INPUT LABEL CORES PNG CMD...: one measured line; sets al_ms / al_png for ansilove rows.
al_ms=- al_png=-
row() {
  local input=$1 label=$2 ncores=$3 png=$4
  shift 4
  rm -f "$png"
  read -r ms cpu kb < <(measure "$@")
  local bytes=- ns=-
  if [ -f "$png" ]; then
    bytes=$(stat -c %s "$png")
    ns=$(awk -v c="$cpu" -v p="$(png_pixels "$png")" 'BEGIN { printf "%.2f", c * 1e6 / p }')
  fi
  if [ "$label" = ansilove ]; then
    al_ms=$ms
    al_png=$bytes
  fi
  # shellcheck disable=SC2059
  printf "$fmt" "$input" "$label" "$ncores" "$ms" "$cpu" "$ns" "$kb" "$bytes" \
    "$(ratio "$al_ms" "$ms")" "$(ratio "$bytes" "$al_png")"
}

# One core: the first this script may use (the machine may keep some cores for others).
one_core=()
[ $have_taskset = 1 ] && one_core=(taskset -c "$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')")
for input in gen-1m.ans corpus-1m.ans gen-10m.ans; do
  f=$work/$input
  [ -f "$f" ] || continue
  al_ms=- al_png=-
  # The joined corpus files clear the screen and move the cursor, which ansilove reads
  # otherwise (its picture is a few screens tall): ours only.
  if [ $have_ansilove = 1 ] && [ "$input" != corpus-1m.ans ] &&
    { [ "$input" != gen-10m.ans ] || [ "${BENCH_PEER_10M:-0}" = 1 ]; }; then
    row "$input" ansilove 1 "$work/al.png" "${one_core[@]}" ansilove -q -o "$work/al.png" "$f"
  fi
  if [ $have_taskset = 1 ]; then
    row "$input" ansiscope 1 "$work/as.png" "${one_core[@]}" \
      "$bin" --display=none --canvas=full --png="$work/as.png" "$f"
  fi
  row "$input" ansiscope "$cores" "$work/as.png" \
    "$bin" --display=none --canvas=full --png="$work/as.png" "$f"
  if [ "$input" = gen-1m.ans ]; then
    gen_al_ms=$al_ms gen_al_png=$al_png
  fi
done
echo
echo "--png-level on gen-1m.ans, one core, against ansilove's row above:"
al_ms=$gen_al_ms al_png=$gen_al_png
for level in 1 2 3 4 5 6 7 8 9; do
  row gen-1m.ans "ansiscope level $level" 1 "$work/as.png" "${one_core[@]}" \
    "$bin" --display=none --canvas=full --png-level=$level --png="$work/as.png" "$work/gen-1m.ans"
done
echo "speed = ansilove's wall time / this wall time; size = these PNG bytes / ansilove's."
