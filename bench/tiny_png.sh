#!/usr/bin/env bash
# A tiny file to PNG on disk, one process a picture: a new file each time, and the same
# file replaced each time (the replacement is flushed to disk before its rename, a new
# file is not). With a second binary, the two are alternated run by run and compared.
#   usage: bash bench/tiny_png.sh BINARY [OTHER_BINARY] [RUNS]
set -euo pipefail

a=$1
b=${2:-}
runs=${3:-300}
work=$(mktemp -d "${TMPDIR:-/var/tmp}/ansiscope-tiny-XXXXXX")
trap 'rm -rf "$work"' EXIT
printf '\033[1;33mhello\033[0m, tiny art\r\n' > "$work/tiny.ans"

# Milliseconds a picture over $runs runs of one binary: new files, then one file replaced.
measure() {
  local bin=$1 tag=$2 start end
  mkdir -p "$work/$tag"
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do
    "$bin" --display=none --png="$work/$tag/new-$i.png" "$work/tiny.ans"
  done
  end=$(date +%s%N)
  local new_ms=$(((end - start) / runs / 1000))
  start=$(date +%s%N)
  for ((i = 0; i < runs; i++)); do
    "$bin" --display=none --png="$work/$tag/same.png" "$work/tiny.ans"
  done
  end=$(date +%s%N)
  local same_ms=$(((end - start) / runs / 1000))
  rm -rf "${work:?}/$tag"
  printf '%s %d %d\n' "$tag" "$new_ms" "$same_ms"
}

echo "file system: $(stat -f -c %T "$work"), runs: $runs, cores: $(nproc)"
echo "binary             new file (us)   replaced (us)"
for round in 1 2; do
  read -r _ an as < <(measure "$a" a)
  printf 'A round %d        %8d        %8d\n' "$round" "$an" "$as"
  if [ -n "$b" ]; then
    read -r _ bn bs < <(measure "$b" b)
    printf 'B round %d        %8d        %8d\n' "$round" "$bn" "$bs"
    echo "  A/B new file: $(awk -v x="$an" -v y="$bn" 'BEGIN { printf "%.2f", x / y }'), replaced: $(awk -v x="$as" -v y="$bs" 'BEGIN { printf "%.2f", x / y }')"
  fi
done
