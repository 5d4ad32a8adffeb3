#!/usr/bin/env bash
# Replays the seed corpus of every fuzz target, then fuzzes each for FUZZ_SECONDS
# (default 20), the targets side by side, FUZZ_JOBS at a time (default: the cores).
# Usage: fuzz_run.sh BINARY SOURCE_DIR, BINARY being the ansiscope of a build
# configured with -DANSISCOPE_FUZZ=ON; without fuzz targets beside it, skips (77).
# FUZZ_FORK=N runs each target as N libFuzzer workers. New inputs go to
# BUILD/fuzz-corpus/TARGET, findings to BUILD/fuzz-findings/.
set -u
binary=$1
src=$2
build=$(cd "$(dirname "$binary")" && pwd)
seconds=${FUZZ_SECONDS:-20}
jobs=${FUZZ_JOBS:-$(nproc)}
fork=${FUZZ_FORK:-0}

shopt -s nullglob
targets=("$build"/fuzz/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
  echo "no fuzz targets in $build/fuzz (configure with -DANSISCOPE_FUZZ=ON and clang)"
  exit 77
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
logs="$build/fuzz-logs"
findings="$build/fuzz-findings"
mkdir -p "$logs" "$findings"

run_target() {
  local exe=$1 name seeds work dict
  name=$(basename "$exe")
  name=${name#fuzz_}
  seeds="$src/fuzz/corpus/$name"
  work="$build/fuzz-corpus/$name"
  mkdir -p "$work"
  dict=()
  [ -f "$src/fuzz/$name.dict" ] && dict=(-dict="$src/fuzz/$name.dict")
  # The corpus first, every input once: a regression shows here before any mutation. Its
  # slow inputs are written among the findings too, not into the working folder.
  if ! "$exe" -runs=0 -artifact_prefix="$findings/$name-" "${dict[@]}" "$work" "$seeds" \
      >"$logs/$name.replay.log" 2>&1; then
    echo "FAIL $name: corpus replay (see $logs/$name.replay.log)"
    return 1
  fi
  local extra=() max_len=4096
  [ "$name" = font ] && max_len=8192  # a whole font with its header and Unicode table
  [ "$name" = formats ] && max_len=20480  # an XBin with a 512-glyph font of 32 lines
  [ "$fork" -gt 0 ] && extra=(-fork="$fork" -ignore_crashes=0)
  if ! "$exe" -max_total_time="$seconds" -timeout=60 -rss_limit_mb=4096 -max_len="$max_len" \
      -print_final_stats=1 -artifact_prefix="$findings/$name-" "${extra[@]}" "${dict[@]}" \
      "$work" "$seeds" >"$logs/$name.log" 2>&1; then
    echo "FAIL $name: finding (see $logs/$name.log, inputs in $findings)"
    return 1
  fi
  # The last status line: "#RUNS ... cov: N ft: N ... exec/s: N" (with -fork: "exec/s N").
  local last runs cov per_sec
  last=$(grep -E '^#[0-9]+' "$logs/$name.log" | tail -1)
  runs=$(echo "$last" | grep -oE '^#[0-9]+' | tr -d '#')
  cov=$(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+')
  per_sec=$(echo "$last" | grep -oE 'exec/s:? [0-9]+' | grep -oE '[0-9]+')
  echo "ok   $name: ${seconds}s, ${runs:-0} runs ($(( ${runs:-0} / seconds )) a second overall," \
    "${per_sec:-0} at the end), $cov"
}
export -f run_target
export build src seconds fork logs findings

printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_target "$1"' _ {} |
  tee "$logs/summary.txt"
status=${PIPESTATUS[1]}
failed=$(grep -c '^FAIL' "$logs/summary.txt")
[ $status -ne 0 ] && [ "$failed" -eq 0 ] && failed=1
echo "fuzz: $((${#targets[@]} - failed)) passed, $failed failed"
[ $status -eq 0 ] || { echo "fuzzing found a fault"; exit 1; }
