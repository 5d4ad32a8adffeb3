#!/usr/bin/env bash
# Alias margin of the band-limited square wave for every divisor from 149 to 18019 (about
# four minutes of CPU, spread over the cores): prints a few tones' margins and the worst.
#   usage: bash bench/wav_alias.sh [BINARY]   (the binary is not used; the synthesiser is
#   built here from the sources with -O2)
set -euo pipefail

src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d /tmp/ansiscope-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
c++ -O2 -std=c++20 -pthread -I"$src/src" -I"$src/tests/unit" "$src/bench/wav_alias.cpp" \
  "$src/src/render/synth.cpp" -o "$work/wav_alias"
"$work/wav_alias"
