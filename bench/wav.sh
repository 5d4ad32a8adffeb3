#!/usr/bin/env bash
# Speed of --wav. First the real binary renders bench/wav_tune.ans (fourteen pieces, about
# ten minutes of music) to a WAV file: the sound's length over the run's wall time is the
# multiple of real time, with the same run without --wav as the baseline. Then the
# synthesiser alone on synthetic tunes (bench/wav_synth.cpp, built here with -O2).
#   usage: bash bench/wav.sh [BINARY]
set -euo pipefail

bin=${1:-./build/ansiscope}
src=$(cd "$(dirname "$0")/.." && pwd)
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }

work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
tune=$src/bench/wav_tune.ans

# Best of three wall times of one run, in nanoseconds.
time_run() {
  local best=0
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$bin" --display=none "$@" "$tune"
    end=$(date +%s%N)
    if [ "$best" = 0 ] || [ $((end - start)) -lt "$best" ]; then best=$((end - start)); fi
  done
  echo "$best"
}

with_wav=$(time_run --wav="$work/tune.wav")
without=$(time_run --trace=/dev/null)
bytes=$(stat -c %s "$work/tune.wav")
awk -v bytes="$bytes" -v t="$with_wav" -v t0="$without" 'BEGIN {
  sound = (bytes - 44) / 2 / 48000
  printf "tune: %.1f s of sound (%.1f MB of WAV)\n", sound, bytes / 1e6
  printf "run with --wav:     %8.3f s = %7.0f x real time\n", t / 1e9, sound / (t / 1e9)
  printf "run without --wav:  %8.3f s\n", t0 / 1e9
  d = (t - t0) / 1e9; if (d <= 0) d = 1e-6
  printf "rendering and writing the WAV: %.3f s = %.0f x real time\n", d, sound / d
}'

c++ -O2 -std=c++20 -I"$src/src" "$src/bench/wav_synth.cpp" "$src/src/platform/host/synth.cpp" \
  -o "$work/wav_synth"
"$work/wav_synth"
