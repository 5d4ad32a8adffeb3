#!/usr/bin/env bash
# Soak: long runs watched for growth. 10,000 generated files (text art, tunes, graphics)
# through one headless run with --jobs and every output, then the shared corpus through
# each display (headless, the terminal in tmux, the window under Xvfb), one process each.
# The process's resident memory and open descriptors are sampled as the files go by;
# nothing may grow with the number of files: the figures at the end of a run are set
# beside those early in it.
#   usage: bash bench/soak.sh [BINARY] [FILES] [CORPUS_DIR]
# Not part of `make test` (it takes a few minutes); `make bench` runs it.
set -uo pipefail

bin=$(realpath "${1:-./build/ansiscope}")
count=${2:-10000}
corpus=$(realpath -m "${3:-$(dirname "$0")/../../shared/corpus}")
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-soak-XXXXXX)
xvfb=
cleanup() {
  tmux -L "soak-$$" kill-server 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Samples PID every 0.25 s until it ends: seconds, files done (as DONE_CMD counts them),
# resident KiB and open descriptors, one line each, into OUT.
cat >"$work/watch.py" <<'PY'
import os, subprocess, sys, time
pid, out, done_cmd = int(sys.argv[1]), sys.argv[2], sys.argv[3]
start = time.monotonic()
with open(out, "w") as f:
    while True:
        try:
            with open(f"/proc/{pid}/status") as s:
                rss = next(int(l.split()[1]) for l in s if l.startswith("VmRSS:"))
            fds = len(os.listdir(f"/proc/{pid}/fd"))
        except (FileNotFoundError, ProcessLookupError, StopIteration):
            break
        done = subprocess.run(["sh", "-c", done_cmd], capture_output=True, text=True).stdout.strip()
        done = (done.split() or ["0"])[0]
        f.write(f"{time.monotonic() - start:.2f} {done} {rss} {fds}\n")
        f.flush()
        time.sleep(0.25)
PY

# The figures of a run's samples: peak memory and descriptors, and the early part (the
# first fifth of the files) beside the late part (the last fifth).
cat >"$work/report.py" <<'PY'
import sys
name, path, total = sys.argv[1], sys.argv[2], int(sys.argv[3])
rows = [tuple(float(x) for x in l.split()) for l in open(path) if l.strip()]
rows = [r for r in rows if r[2] > 0]
if not rows:
    print(f"{name}: no samples"); sys.exit(0)
def part(lo, hi):
    sel = [r for r in rows if lo <= r[1] / max(total, 1) <= hi] or rows
    return max(r[2] for r in sel) / 1024, max(r[3] for r in sel)
early_rss, early_fds = part(0.05, 0.25)
late_rss, late_fds = part(0.75, 1.0)
peak_rss = max(r[2] for r in rows) / 1024
peak_fds = max(r[3] for r in rows)
print(f"{name}: {len(rows)} samples over {rows[-1][0]:.1f} s; RSS early {early_rss:.1f} MiB, "
      f"late {late_rss:.1f} MiB (x{late_rss / early_rss:.2f}), peak {peak_rss:.1f} MiB; "
      f"descriptors early {early_fds:.0f}, late {late_fds:.0f}, peak {peak_fds:.0f}")
PY

seconds() { python3 -c "import time; print(time.monotonic())"; }

# ---- 10,000 files, every output, side by side ---------------------------------------
mkdir -p "$work/art" "$work/out"
python3 "$(dirname "$0")/lib/many_art.py" "$work/art" "$count" --rows 10 40 --blink --tunes-and-graphics
echo "== $count generated files, every output, --jobs=$(nproc)"
t0=$(seconds)
"$bin" --display=none --png="$work/out/%n.png" --dump="$work/out/%n.dump.txt" \
  --wav="$work/out/%n.wav" --trace="$work/out/%n.trace.txt" --gif="$work/out/%n.gif" \
  "$work/art" 2>"$work/many.err" &
pid=$!
python3 "$work/watch.py" "$pid" "$work/many.samples" "ls $work/out | grep -c 'dump.txt$'"
wait "$pid"
code=$?
t1=$(seconds)
outputs=$(ls "$work/out" | wc -l)
echo "exit $code, $(tail -1 "$work/many.err"), $outputs outputs in $(python3 -c "print(f'{$t1 - $t0:.1f}')") s"
python3 "$work/report.py" "$count files side by side" "$work/many.samples" "$count"
rm -rf "$work/out" "$work/art"

# ---- the corpus through each display ------------------------------------------------
files=()
for f in "$corpus"/*; do case "$f" in *.ans|*.ANS) files+=("$f") ;; esac; done
n=${#files[@]}
if [ "$n" -eq 0 ]; then
  echo "== no corpus at $corpus (give its folder as the third argument): the displays are left out"
  exit 0
fi
echo "== the corpus ($n files) through each display, one process each"

# The corpus takes a fraction of a second headless: 40 copies of it, one file after another.
mkdir -p "$work/corpus-out" "$work/corpus-copies"
for k in $(seq -w 1 40); do
  for f in "${files[@]}"; do ln -s "$f" "$work/corpus-copies/$k-$(basename "$f")"; done
done
"$bin" --display=none --jobs=1 --png="$work/corpus-out/%n.png" --dump="$work/corpus-out/%n.dump.txt" \
  --wav="$work/corpus-out/%n.wav" --trace="$work/corpus-out/%n.trace.txt" \
  --gif="$work/corpus-out/%n.gif" "$work/corpus-copies" 2>"$work/headless.err" &
pid=$!
python3 "$work/watch.py" "$pid" "$work/headless.samples" "ls $work/corpus-out | grep -c 'dump.txt$'"
wait "$pid"
echo "headless: exit $?, $(tail -1 "$work/headless.err")"
python3 "$work/report.py" "headless, every output, 40 times the corpus" "$work/headless.samples" "$((n * 40))"

if command -v tmux >/dev/null; then
  # With no keyboard (standard input not a terminal) the files follow one another.
  tmux -L "soak-$$" -f /dev/null new-session -d -s soak -x 100 -y 30 \
    "sh -c 'echo \$\$ >$work/terminal.pid; exec $bin --display=terminal --audio=off ${files[*]} </dev/null 2>$work/terminal.err'"
  for _ in $(seq 100); do [ -s "$work/terminal.pid" ] && break; sleep 0.05; done
  python3 "$work/watch.py" "$(cat "$work/terminal.pid")" "$work/terminal.samples" \
    "cat $work/terminal.err 2>/dev/null | grep -c ."
  echo "terminal: $(tail -1 "$work/terminal.err")"
  python3 "$work/report.py" "terminal" "$work/terminal.samples" "$n"
fi

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null; then
  Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
  xvfb=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(cat "$work/display")"
  SDL_AUDIODRIVER=dummy "$bin" --display=window --audio=off "${files[@]}" 2>"$work/window.err" &
  pid=$!
  # Enter at each file's end goes on to the next.
  (while kill -0 "$pid" 2>/dev/null; do
     xdotool search --name ' - ended, exit code' key Return 2>/dev/null
     sleep 0.3
   done) &
  python3 "$work/watch.py" "$pid" "$work/window.samples" \
    "xdotool search --name '^ansiscope - ' getwindowname 2>/dev/null | head -1 | grep -o '[^/]*$' | xargs -I{} sh -c 'printf \"%s\\n\" ${files[*]} | grep -n -F {} | cut -d: -f1' | head -1"
  wait "$pid"
  echo "window: exit $?, $(tail -1 "$work/window.err")"
  python3 "$work/report.py" "window" "$work/window.samples" "$n"
fi
