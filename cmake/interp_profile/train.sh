#!/usr/bin/env bash
# The interpreter's training run (CMakeLists.txt beside this): the instrumented program
# reads the benchmarks' generated inputs, made here the same way every time, and leaves
# the interpreter's counts in PROFILE_DIR, one file for each of its source files.
#   usage: train.sh TRAINER SOURCE_DIR INPUT_DIR PROFILE_DIR
set -euo pipefail
trainer=$1 src=$2 inputs=$3 profiles=$4
source "$src/bench/lib/inputs.sh"
# Counts add up over runs: a run of a changed build starts from none.
mkdir -p "$inputs" "$profiles"
find "$profiles" -name '*.gcda' -delete
# Art as the benchmarks make it, the sequence-dense input, and plain text with line ends.
for kind in art dense plain; do
  make_input "$kind" "$inputs/$kind.ans"
  "$trainer" --display=none --dump=/dev/null "$inputs/$kind.ans"
done
