#!/usr/bin/env bash
# CPU the window host uses while the program sleeps (--audio=off, under Xvfb): seconds of
# CPU per thread (main/render, ansi-program, ansi-tick, any other) over BENCH_IDLE_SECONDS
# of a 30-second pause, for each of several screens and things done to the window during
# it, and last with live sound (SDL's dummy device; its thread counts as other) for
# comparison; BENCH_RUNS runs of each, with the largest total of the runs. A sleeping
# window costs a few hundredths of a second here; a loop that spins costs seconds.
# Usage: bench/window_idle.sh BINARY   (BENCH_RUNS=3 BENCH_IDLE_SECONDS=8 BENCH_ONLY=regex)
set -u
bin=${1:-./build/ansiscope}
runs=${BENCH_RUNS:-3}
span=${BENCH_IDLE_SECONDS:-8}
only=${BENCH_ONLY:-.}
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 0; }
command -v xdotool >/dev/null || { echo "skipped: xdotool is not installed"; exit 0; }
ldd "$(dirname "$bin")/ansiscope-display.so" 2>/dev/null | grep -q libSDL2 || { echo "skipped: built without SDL2"; exit 0; }

work=$(mktemp -d /tmp/ansiscope-idle-XXXXXX)
xvfb_pid=
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -9 "$p" 2>/dev/null; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "skipped: Xvfb did not start"; exit 0; }
export DISPLAY=":$(head -1 "$work/display")"
export SDL_AUDIODRIVER=dummy
hz=$(getconf CLK_TCK)

# The screens: each ends in (or is) a 30-second pause.
printf 'A pause\033[30000P' >"$work/text.ans"
printf '\033[5;31mBlinking\033[0m under a pause\033[30000P' >"$work/blink.ans"
printf '\033[G1m\033[G0;0;639;479;0;0B\033[G30000P' >"$work/graphics.ans"
# Four whole-note rests at tempo 32 (7.5 s each): the program idles tick by tick.
printf 'A rest\033[MT32L1PPPP\016' >"$work/rest.ans"
{
  for i in $(seq 60); do printf 'line %d\r\n' "$i"; done
  printf '\033[30000P'
} >"$work/tall.ans"

# Per-thread CPU ticks of a process: "name ticks" lines, threads of one name summed.
thread_ticks() {
  for t in /proc/"$1"/task/*; do
    awk '{ print $2, $14 + $15 }' "$t/stat" 2>/dev/null
  done | tr -d '()' | awk '{ n[$1] += $2 } END { for (k in n) print k, n[k] }'
}

program_running() { grep -qx ansi-program /proc/"$1"/task/*/comm 2>/dev/null; }

window_of() {
  local w
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | head -1)
    [ -n "$w" ] && { echo "$w"; return; }
    sleep 0.05
  done
}

# During the measured span: what is done to the window (runs in the background).
act() {
  local what=$1 pid=$2 win=$3 end=$((SECONDS + span))
  case $what in
    unmapped) xdotool windowunmap "$win" ;;
    unmapped-remapped)
      while [ $SECONDS -lt $end ]; do
        xdotool windowunmap "$win"; sleep 0.3; xdotool windowmap "$win"; sleep 0.3
      done ;;
    resized)
      while [ $SECONDS -lt $end ]; do
        xdotool windowsize "$win" 300 200; sleep 0.2; xdotool windowsize "$win" 1100 900; sleep 0.2
      done ;;
    covered)
      "$bin" --display=window --audio=off "$work/text.ans" >/dev/null 2>&1 &
      echo $! >"$work/cover.pid"
      local cover
      cover=$(window_of $!)
      [ -n "$cover" ] && xdotool windowmove "$cover" 0 0 && xdotool windowmove "$win" 0 0
      xdotool windowraise "$cover" 2>/dev/null ;;
    focus)
      while [ $SECONDS -lt $end ]; do
        xdotool windowfocus "$win" 2>/dev/null; sleep 0.1
        xdotool windowfocus --sync "$(xdotool getwindowfocus)" 2>/dev/null
        xdotool mousemove 5 5 mousemove 600 400; sleep 0.1
      done ;;
    mouse)
      while [ $SECONDS -lt $end ]; do
        for x in 100 300 500 700; do xdotool mousemove "$x" 300; done
      done ;;
    keys)
      while [ $SECONDS -lt $end ]; do
        xdotool key --window "$win" --delay 30 a b c d e f g h Left Right
      done ;;
    scrolled) xdotool windowfocus "$win" 2>/dev/null; xdotool key --window "$win" shift+Prior ;;
  esac
}

# measure LABEL FILE ACTION [OPTION]...: one line of CPU seconds per thread per run.
measure() {
  local label=$1 file=$2 action=$3
  shift 3
  [[ $label =~ $only ]] || return
  local worst=0 line=""
  for run in $(seq "$runs"); do
    "$bin" --display=window --audio="${AUDIO:-off}" "$@" "$work/$file" >/dev/null 2>&1 &
    local pid=$!
    pids+=("$pid")
    for _ in $(seq 250); do program_running "$pid" && break; sleep 0.02; done
    local win
    win=$(window_of "$pid")
    sleep 1
    thread_ticks "$pid" >"$work/before"
    local t0
    t0=$(date +%s%N)
    act "$action" "$pid" "$win" &
    local act_pid=$!
    sleep "$span"
    thread_ticks "$pid" >"$work/after"
    local t1
    t1=$(date +%s%N)
    kill "$act_pid" 2>/dev/null
    wait "$act_pid" 2>/dev/null
    program_running "$pid" || echo "  (note: the program ended before the span was over)"
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    if [ -s "$work/cover.pid" ]; then
      kill -9 "$(cat "$work/cover.pid")" 2>/dev/null
      rm -f "$work/cover.pid"
    fi
    line=$(awk -v hz="$hz" -v wall=$(((t1 - t0) / 1000000)) -v l="$label" -v r="$run" '
      NR == FNR { b[$1] = $2; next }
      {
        d = ($2 - b[$1]) / hz
        if ($1 == "ansi-program") p += d; else if ($1 == "ansi-tick") k += d;
        else if ($1 == "ansiscope") m += d; else o += d
      }
      END { printf "%-24s run %d: main %5.2f  program %5.2f  tick %5.2f  other %5.2f  total %5.2f s over %.1f s\n",
                   l, r, m, p, k, o, m + p + k + o, wall / 1000 }' "$work/before" "$work/after")
    echo "$line"
    local total
    total=$(echo "$line" | sed 's/.*total *\([0-9.]*\).*/\1/')
    worst=$(awk -v a="$worst" -v b="$total" 'BEGIN { print (b > a ? b : a) }')
  done
  printf '%-24s largest total of %d runs: %s s of CPU over %d s\n' "$label" "$runs" "$worst" "$span"
}

echo "CPU seconds per thread over ${span} s of a pause (window host, --audio=off, Xvfb):"
measure "text" text.ans none
measure "text, blinking cell" blink.ans none
measure "graphics" graphics.ans none
measure "music rest" rest.ans none
measure "text, --baud=2400" text.ans none --baud=2400
measure "text, scrolled back" tall.ans scrolled
measure "text, unmapped" text.ans unmapped
measure "text, unmap/map" text.ans unmapped-remapped
measure "graphics, unmapped" graphics.ans unmapped
measure "text, resized" text.ans resized
measure "graphics, resized" graphics.ans resized
measure "text, covered" text.ans covered
measure "text, focus changes" text.ans focus
measure "text, mouse moving" text.ans mouse
measure "text, keys typed" text.ans keys
measure "music rest, keys typed" rest.ans keys
# For comparison: live sound on SDL's dummy device, whose thread paces the sample clock.
AUDIO=auto measure "text, live sound" text.ans none
AUDIO=auto measure "music rest, live sound" rest.ans none
