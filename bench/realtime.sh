#!/usr/bin/env bash
# Real time in the window host (under Xvfb): CPU use of the whole process during a
# 10-second pause and during 10 seconds of music, with live sound (SDL's disk driver
# writing at the device's pace) and without; and the delay from an Escape typed into the
# window to silence in the sound the device is given.
# Usage: bench/realtime.sh BINARY
set -u
BIN=${1:-./build/ansiscope}
command -v Xvfb >/dev/null || { echo "skipped: Xvfb is not installed"; exit 0; }

tmp=$(mktemp -d)
xvfb_pid=
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.05; done
[ -s "$tmp/display" ] || { echo "skipped: Xvfb did not start"; exit 0; }
export DISPLAY=":$(head -1 "$tmp/display")"

ticks_per_s=$(getconf CLK_TCK)
cpu_ticks() { awk '{ print $14 + $15 }' /proc/"$1"/stat; }
program_running() { grep -qx ansi-program /proc/"$1"/task/*/comm 2>/dev/null; }

# measure LABEL FILE AUDIO: CPU of the process over 10 s from 1 s after the program began.
measure() {
  local label=$1 file=$2 audio=$3
  local opts=(--display=window)
  [ "$audio" = off ] && opts+=(--audio=off)
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null "$BIN" "${opts[@]}" "$file" >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 200); do program_running "$pid" && break; sleep 0.02; done
  sleep 1
  local t0 c0 t1 c1
  t0=$(date +%s%N)
  c0=$(cpu_ticks "$pid")
  sleep 10
  c1=$(cpu_ticks "$pid")
  t1=$(date +%s%N)
  program_running "$pid" || echo "  (note: the program ended before the 10 s were over)"
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  awk -v c=$((c1 - c0)) -v hz="$ticks_per_s" -v ns=$((t1 - t0)) -v l="$label" \
    'BEGIN { printf "%-40s %6.2f%% of one core (%d ticks of 1/%d s in %.2f s)\n", l, 100 * c / hz / (ns / 1e9), c, hz, ns / 1e9 }'
}

printf 'A pause\033[15000P' >"$tmp/pause.ans"
# About 16 s of music: 32 quarter notes at tempo 120, in one piece.
printf '\033[MT120L4O3CDEFGABO4CO3CDEFGABO4CO3CDEFGABO4CO3CDEFGABO4C\016\033[M\016' >"$tmp/music.ans"

echo "CPU use (window host, Xvfb):"
measure "10 s pause, live sound" "$tmp/pause.ans" on
measure "10 s pause, --audio=off" "$tmp/pause.ans" off
measure "10 s of music, live sound" "$tmp/music.ans" on
measure "10 s of music, --audio=off" "$tmp/music.ans" off

# Escape to silence: the sample the device had been given when the key went in, against
# the last sounding sample of the stream.
if command -v xdotool >/dev/null; then
  printf '\033[MT60L1O3C\016\033[M\016' >"$tmp/long.ans"
  echo "Escape to silence (live sound through the disk driver, 48 kHz):"
  for run in 1 2 3 4 5; do
    SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$tmp/live.raw" "$BIN" --display=window "$tmp/long.ans" \
      >/dev/null 2>&1 &
    pid=$!
    for _ in $(seq 200); do program_running "$pid" && break; sleep 0.02; done
    sleep 1.$((run * 13 % 10))
    xdotool mousemove 500 400 key Escape
    at_key=$(($(stat -c %s "$tmp/live.raw") / 2))
    for _ in $(seq 100); do program_running "$pid" || break; sleep 0.02; done
    xdotool mousemove 500 400 key space
    wait "$pid"
    last=$(od -An -v -t d2 -w2 "$tmp/live.raw" | awk '$1 != 0 { n = NR } END { print n }')
    awk -v a="$at_key" -v l="$last" -v r="$run" 'BEGIN { printf "  run %s: %.1f ms of sound after the key went in\n", r, (l - a) / 48 }'
  done
  echo "  (a real device adds its own buffering: two periods of 512 samples, 21 ms)"
else
  echo "Escape to silence: skipped (xdotool is not installed)"
fi
