#!/usr/bin/env bash
# A large file drawn without pacing in the window (under Xvfb, --audio=off), where a
# display thread shares the console and its lock, against the headless run of the same
# file: seconds from the start until the program has drawn the last character (the
# window stays open on the final screen afterwards), median of BENCH_RUNS, and the ratio.
# Usage: bench/window_throughput.sh BINARY   (BENCH_WINDOW_MIB=400 BENCH_RUNS=3)
set -u
bin=${1:-./build/ansiscope}
mib=${BENCH_WINDOW_MIB:-400}
runs=${BENCH_RUNS:-3}
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 0; }
ldd "$(dirname "$bin")/ansiscope-display.so" 2>/dev/null | grep -q libSDL2 || { echo "skipped: built without SDL2"; exit 0; }

work=$(mktemp -d /tmp/ansiscope-window-XXXXXX)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "skipped: Xvfb did not start"; exit 0; }
export DISPLAY=":$(head -1 "$work/display")"
export SDL_AUDIODRIVER=dummy

source "$(dirname "$0")/lib/inputs.sh"

now_ns() { date +%s%N; }

# window FILE: seconds the program's thread (named ansi-program) runs, from its start
# (once the window is open) to its end; the opening itself is a fixed cost of its own,
# printed apart.
window() {
  local start end pid seen=0 launched
  launched=$(now_ns)
  start=$launched
  "$bin" --display=window --audio=off "$1" >/dev/null 2>&1 &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    if grep -qx ansi-program /proc/"$pid"/task/*/comm 2>/dev/null; then
      [ $seen = 0 ] && start=$(now_ns) && echo "$(((start - launched) / 1000000))" >>"$work/opening_ms"
      seen=1
    elif [ $seen = 1 ] || [ $(($(now_ns) - launched)) -gt 5000000000 ]; then
      break
    fi
  done
  end=$(now_ns)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ $seen = 1 ] || { echo "0 (the program's thread was never seen)"; return; }
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

headless() {
  local start end
  start=$(now_ns)
  "$bin" --display=none --dump=/dev/null "$1"
  end=$(now_ns)
  awk -v ns=$((end - start)) 'BEGIN { printf "%.3f\n", ns / 1e9 }'
}

median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

echo "input: $mib MiB each, median of $runs runs: seconds from the program's start to its last"
echo "character (headless: the whole process; window: from the program's start, the window open)"
printf '%-8s %10s %10s %7s\n' input headless window ratio
for k in plain art; do
  make_input "$k" "$work/$k.1"
  for ((i = 0; i < mib; i++)); do cat "$work/$k.1"; done >"$work/$k.big"
  h=$(for ((r = 0; r < runs; r++)); do headless "$work/$k.big"; done | median)
  w=$(for ((r = 0; r < runs; r++)); do window "$work/$k.big"; done | median)
  printf '%-8s %10s %10s %7s\n' "$k" "$h" "$w" "$(awk -v a="$w" -v b="$h" 'BEGIN { printf "%.2fx", a / b }')"
  rm -f "$work/$k.big"
done
echo "opening the window before the program starts: $(median <"$work/opening_ms") ms (median)"
