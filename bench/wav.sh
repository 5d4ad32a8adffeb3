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

# Best of three runs: "WALL CPU" in seconds (CPU: user + system).
time_run() {
  local best="" line
  for _ in 1 2 3; do
    line=$( { TIMEFORMAT='%R %U %S'; time "$bin" --display=none "$@" "$tune" >/dev/null; } 2>&1 )
    line=$(awk '{ printf "%.3f %.3f", $1, $2 + $3 }' <<<"$line")
    if [ -z "$best" ] || awk -v a="$line" -v b="$best" 'BEGIN { split(a, x); split(b, y); exit !(x[1] < y[1]) }'; then
      best=$line
    fi
  done
  echo "$best"
}

with_wav=$(time_run --wav="$work/tune.wav")
without=$(time_run --trace=/dev/null)
bytes=$(stat -c %s "$work/tune.wav")
awk -v bytes="$bytes" -v with="$with_wav" -v without="$without" 'BEGIN {
  split(with, w); split(without, b)
  sound = (bytes - 44) / 2 / 48000
  printf "tune: %.1f s of sound (%.1f MB of WAV)\n", sound, bytes / 1e6
  printf "run with --wav:    wall %6.3f s = %6.0f x real time, cpu %6.3f s = %6.0f x\n",
         w[1], sound / w[1], w[2], sound / (w[2] > 0 ? w[2] : 0.001)
  printf "run without --wav: wall %6.3f s, cpu %6.3f s\n", b[1], b[2]
  printf "(the wall time includes the fsync that commits the file to disk)\n"
}'

c++ -O2 -std=c++20 -I"$src/src" "$src/bench/wav_synth.cpp" "$src/src/render/synth.cpp" \
  -o "$work/wav_synth"
"$work/wav_synth"
