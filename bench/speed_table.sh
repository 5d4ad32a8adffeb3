#!/usr/bin/env bash
# Every row of the speed table, each measured against its yardstick in one run: for each
# row, BENCH_RUNS runs (2 by default) of ours and of the yardstick in turn, every run's
# figures and their ratio printed. With BENCH_BEFORE=OTHER_BINARY (an earlier build) the
# same rows for it, alternated with ours run by run.
#   usage: bench/speed_table.sh [BINARY]
#   BENCH_ROWS=interp,tiny,jobs,many,canvas,gif,window,web picks rows (default all);
#   BENCH_MANY=5000 the files of the many-files row; BENCH_CORPUS=DIR the shared corpus.
#   BENCH_WEB_CORE=N the core of the web row's native runs (0 by default).
# The machine's cores and load are printed: other work on the machine slows the runs that
# use every core first.
set -uo pipefail

bin=$(realpath "${1:-./build/ansiscope}")
before=${BENCH_BEFORE:+$(realpath "$BENCH_BEFORE")}
runs=${BENCH_RUNS:-2}
rows=${BENCH_ROWS:-interp,tiny,jobs,many,canvas,gif,window,web}
many=${BENCH_MANY:-5000}
src=$(cd "$(dirname "$0")/.." && pwd)
corpus=${BENCH_CORPUS:-}
for c in "$src/../shared/corpus" "$src/../../shared/corpus"; do
  [ -z "$corpus" ] && [ -d "$c" ] && corpus=$(cd "$c" && pwd)
done
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
work=$(mktemp -d /tmp/ansiscope-table-XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
want() { [[ ",$rows," == *",$1,"* ]]; }
now_ns() { date +%s%N; }
# secs CMD...: the wall seconds of one run (output thrown away).
secs() {
  local start end
  start=$(now_ns)
  "$@" >/dev/null 2>&1
  end=$(now_ns)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
}
# shown SECONDS: milliseconds below 10 s, else seconds.
shown() { awk -v t="$1" 'BEGIN { if (t < 10) printf "%.2f ms", t * 1000; else printf "%.2f s", t }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2fx", a / b; else print "-" }'; }
binaries=("$bin")
[ -n "$before" ] && binaries+=("$before")
label() { [ "$1" = "$bin" ] && echo now || echo before; }

echo "ansiscope: $bin$( [ -n "$before" ] && echo ", before: $before")"
echo "cores: $(nproc), load: $(cut -d' ' -f1-3 /proc/loadavg), runs: $runs each, alternated"
source "$src/bench/lib/inputs.sh"

# row NAME GOAL OURS_CMD_FN YARD_CMD_FN HOW: for each run and binary, ours then the
# yardstick; HOW says what the ratio is: "time" (ours / yardstick) or "speed" (yardstick /
# ours).
row() {
  local name=$1 goal=$2 ours=$3 yard=$4 how=$5 r b o y
  for ((r = 1; r <= runs; r++)); do
    for b in "${binaries[@]}"; do
      o=$($ours "$b")
      y=$($yard "$b")
      if [ "$how" = time ]; then
        printf '%-50s %-6s run %d: %10s against %10s = %s the time   (goal %s)\n' \
          "$name" "$(label "$b")" "$r" "$(shown "$o")" "$(shown "$y")" "$(ratio "$o" "$y")" "$goal"
      else
        printf '%-50s %-6s run %d: %10s against %10s = %s faster    (goal %s)\n' \
          "$name" "$(label "$b")" "$r" "$(shown "$o")" "$(shown "$y")" "$(ratio "$y" "$o")" "$goal"
      fi
    done
  done
}

# ---- the interpreter against md5sum on the same bytes --------------------------------------
if want interp; then
  for k in art dense; do
    make_input "$k" "$work/$k.1"
    for ((i = 0; i < 256; i++)); do cat "$work/$k.1"; done >"$work/$k.big"
  done
  if [ -n "$corpus" ]; then
    # The corpus's art (not its music), each file cut at its Ctrl-Z, joined to 260 MB.
    python3 - "$corpus" "$work/real.big" <<'PY'
import glob, sys
files = sorted(f for f in glob.glob(sys.argv[1] + "/*") if f.lower().endswith(".ans") and "MUS" not in f)
chunk = b"".join(open(f, "rb").read().split(b"\x1a")[0] for f in files)
with open(sys.argv[2], "wb") as out:
    for _ in range(260_000_000 // len(chunk) + 1):
        out.write(chunk)
PY
  fi
  interp() { secs "$1" --display=none --dump=/dev/null "$input"; }
  md5() { secs md5sum "$input"; }
  input=$work/art.big row "interpreter, 256 MiB generated art" "<= 1.0x" interp md5 time
  [ -f "$work/real.big" ] && input=$work/real.big row "interpreter, 260 MB of real art joined" "<= 1.0x" interp md5 time
  input=$work/dense.big row "interpreter, sequence-dense 256 MiB" "<= 1.3x" interp md5 time
  rm -f "$work"/*.big
fi

# ---- a tiny file to PNG on disk, against ansilove ---------------------------------------
if want tiny; then
  if command -v ansilove >/dev/null; then
    printf '\033[1;33mHello\033[0m, \033[44mworld\033[0m\r\n' >"$work/tiny.ans"
    # Twenty runs each; the figure is a run's mean. Writing a new file each time (twenty
    # names, none there before: no remover runs in the loop, for both), and replacing the
    # file of the run before: ours then flushes the new file before it takes the old one's
    # place, which ansilove does not.
    tiny_ours() {
      local t
      rm -f "$work"/t[0-9]*.png
      t=$(secs bash -c 'for i in $(seq 20); do "$0" --display=none --png="$1/t$i.png" "$1/tiny.ans"; done' "$1" "$work")
      awk -v t="$t" 'BEGIN { printf "%.5f", t / 20 }'
    }
    tiny_peer() {
      local t
      rm -f "$work"/p[0-9]*.png
      t=$(secs bash -c 'for i in $(seq 20); do ansilove -q -o "$0/p$i.png" "$0/tiny.ans"; done' "$work")
      awk -v t="$t" 'BEGIN { printf "%.5f", t / 20 }'
    }
    tiny_ours_replacing() {
      local t
      t=$(secs bash -c 'for i in $(seq 20); do "$0" --display=none --png="$1/t.png" "$1/tiny.ans"; done' "$1" "$work")
      awk -v t="$t" 'BEGIN { printf "%.5f", t / 20 }'
    }
    tiny_peer_replacing() {
      local t
      t=$(secs bash -c 'for i in $(seq 20); do ansilove -q -o "$0/p.png" "$0/tiny.ans"; done' "$work")
      awk -v t="$t" 'BEGIN { printf "%.5f", t / 20 }'
    }
    row "a tiny file to a new PNG, against ansilove" ">= 4x faster" tiny_ours tiny_peer speed
    row "a tiny file replacing a PNG, against ansilove" ">= 4x faster" tiny_ours_replacing \
      tiny_peer_replacing speed
  else
    echo "a tiny file to PNG: ansilove is not installed (apt-get install ansilove): left out"
  fi
fi

# ---- packs: --jobs against one job and against a shell loop -----------------------------
if want jobs || want many; then
  jobs_all() { rm -rf "$work/o" && mkdir -p "$work/o"; secs "$1" --display=none --jobs="$(nproc)" --canvas=full --png="$work/o/%n.png" "$art"; }
  jobs_one() { rm -rf "$work/o" && mkdir -p "$work/o"; secs "$1" --display=none --jobs=1 --canvas=full --png="$work/o/%n.png" "$art"; }
  shell_loop() {
    rm -rf "$work/o"
    mkdir -p "$work/o"
    secs bash -c 'for f in "$1"/*.ans; do "$0" --display=none --canvas=full --png="$2/$(basename "$f").png" "$f"; done' "$1" "$art" "$work/o"
  }
fi
if want jobs; then
  art=$work/art500
  mkdir -p "$art"
  python3 "$src/bench/lib/many_art.py" "$art" 500
  row "500 files to PNG, --jobs=$(nproc) against --jobs=1" ">= 10x faster" jobs_all jobs_one speed
  row "500 files to PNG, against a shell loop" ">= 12x faster" jobs_all shell_loop speed
fi
if want many; then
  art=$work/art$many
  mkdir -p "$art"
  python3 "$src/bench/lib/many_art.py" "$art" "$many"
  row "$many files to PNG, against a shell loop" ">= 12x faster" jobs_all shell_loop speed
fi
rm -rf "$work"/art* "$work/o"

# ---- the full canvas of one 10 MB file: every core against one --------------------------
if want canvas; then
  python3 - "$work/gen-10m.ans" <<'PY'
import random, sys
blocks = bytes([0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDF, 0xDD, 0xDE, 0xFE, 0x20])
rnd = random.Random(1)
out = bytearray()
while len(out) < 10_000_000:
    col = 0
    while col < 80:
        r = rnd.random()
        if r < 0.2:
            out += b"\x1b[%d;%d;%dm" % (rnd.choice([0, 1]), 30 + rnd.randrange(8), 40 + rnd.randrange(8))
        if r < 0.05 and col < 75:
            n = rnd.randint(1, 4)
            out += b"\x1b[%dC" % n
            col += n
            continue
        run = min(80 - col, rnd.randint(1, 6))
        out += bytes([rnd.choice(blocks)]) * run
        col += run
    out += b"\x1b[0m\r\n"
open(sys.argv[1], "wb").write(bytes(out[:10_000_000]))
PY
  canvas_all() { secs "$1" --display=none --canvas=full --png="$work/c.png" "$work/gen-10m.ans"; }
  # One core: the first this script may use (the machine may keep some cores for others).
  one_core=$(taskset -cp $$ | sed 's/.*: //; s/[,-].*//')
  canvas_one() { secs taskset -c "$one_core" "$1" --display=none --canvas=full --png="$work/c.png" "$work/gen-10m.ans"; }
  row "full canvas of 10 MB art, every core against one" ">= 12x faster" canvas_all canvas_one speed
fi

# ---- a GIF against giflib alone encoding the same frames --------------------------------
if want gif; then
  if [ -f "$corpus/KS-URBAN.ANS" ] && c++ -O2 -o "$work/gif_giflib" "$src/bench/gif_giflib.cpp" -lgif 2>/dev/null; then
    # A new file each run (a name none had, removed after the timing), and replacing the
    # file of the run before: a replaced file is flushed before it takes the old one's place.
    gif_ours_new() {
      local name
      name="$work/n$(now_ns).gif"
      secs "$1" --display=none --baud=2400 --gif="$name" "$corpus/KS-URBAN.ANS"
      rm -f "$name"
    }
    gif_ours() { secs "$1" --display=none --baud=2400 --gif="$work/k.gif" "$corpus/KS-URBAN.ANS"; }
    # giflib's encoding alone of the frames our GIF holds (the best of 3, read beforehand).
    gif_yard() {
      "$1" --display=none --baud=2400 --gif="$work/y.gif" "$corpus/KS-URBAN.ANS" >/dev/null 2>&1
      "$work/gif_giflib" "$work/y.gif" 3 | awk '{ printf "%.4f", $1 / 1000 }'
    }
    row "GIF of KS-URBAN.ANS at 2400 baud, a new file" "<= 1.25x" gif_ours_new gif_yard time
    row "GIF of KS-URBAN.ANS at 2400 baud, replacing one" "<= 1.25x" gif_ours gif_yard time
  else
    echo "GIF row: needs the corpus's KS-URBAN.ANS and giflib's headers (libgif-dev): left out"
  fi
fi

# ---- the window against headless on the real art ----------------------------------------
if want window; then
  if command -v Xvfb >/dev/null && [ -n "$corpus" ] &&
    ldd "$(dirname "$bin")/ansiscope-display.so" 2>/dev/null | grep -q libSDL2; then
    Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
    export DISPLAY=":$(head -1 "$work/display")" SDL_AUDIODRIVER=dummy
    python3 - "$corpus" "$work/real.ans" <<'PY'
import glob, sys
files = sorted(f for f in glob.glob(sys.argv[1] + "/*") if f.lower().endswith(".ans") and "MUS" not in f)
chunk = b"".join(open(f, "rb").read().split(b"\x1a")[0] for f in files)
with open(sys.argv[2], "wb") as out:
    for _ in range(260_000_000 // len(chunk) + 1):
        out.write(chunk)
PY
    # From the program thread's start (the window open) to its end.
    window_run() {
      local start end pid seen=0 launched
      launched=$(now_ns)
      start=$launched
      "$1" --display=window --audio=off "$work/real.ans" >/dev/null 2>&1 &
      pid=$!
      while kill -0 "$pid" 2>/dev/null; do
        if grep -qx ansi-program /proc/"$pid"/task/*/comm 2>/dev/null; then
          [ $seen = 0 ] && start=$(now_ns)
          seen=1
        elif [ $seen = 1 ] || [ $(($(now_ns) - launched)) -gt 5000000000 ]; then
          break
        fi
      done
      end=$(now_ns)
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      awk -v ns=$((end - start)) 'BEGIN { printf "%.4f", ns / 1e9 }'
    }
    headless_run() { secs "$1" --display=none --dump=/dev/null "$work/real.ans"; }
    row "window against headless, 260 MB of real art" "<= 1.25x" window_run headless_run time
    rm -f "$work/real.ans"
  else
    echo "window row: needs Xvfb, the corpus and a build with SDL2: left out"
  fi
fi

# ---- the web page's render against the native PNG ---------------------------------------
if want web; then
  web=${WEB_BUILD:-$src/build-web}
  if [ -f "$web/site/ansiscope.wasm" ] && [ -f "$web/node/node_modules/playwright-core/package.json" ]; then
    # A small file, a large one, and 5 MB of the corpus's art joined (cut at Ctrl-Z).
    web_files=("$src/examples/demo.ans")
    if [ -n "$corpus" ]; then
      web_files+=("$corpus/KS-URBAN.ANS")
      python3 - "$corpus" "$work/real5m.ans" <<'PY'
import glob, sys
files = sorted(f for f in glob.glob(sys.argv[1] + "/*") if f.lower().endswith(".ans") and "MUS" not in f)
chunk = b"".join(open(f, "rb").read().split(b"\x1a")[0] for f in files)
open(sys.argv[2], "wb").write((chunk * (5_000_000 // len(chunk) + 1))[:5_000_000])
PY
      web_files+=("$work/real5m.ans")
    fi
    for ((r = 1; r <= runs; r++)); do
      echo "AnsiScope.render against native --png on one core, run $r:"
      node "$src/bench/web_render.mjs" "$src" "$web" "$bin" "${BENCH_WEB_CORE:-0}" 5 "${web_files[@]}" |
        sed 's/^/  /'
    done
  else
    echo "web row: no web build with its browser driver in $web (make web-test-deps): left out"
  fi
fi
