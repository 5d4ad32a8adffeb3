#!/usr/bin/env bash
# No function of src/host runs over 80 lines: clang-tidy's readability-function-size over
# every file of src/host the build compiles (its compile_commands.json, beside the binary),
# and the page's files where build-web has compiled them too.
# Usage: function_size.sh BINARY SOURCE_DIR. Skipped (77) without clang-tidy or the
# compile commands.
set -u
BIN=$1
SRC=$2
BUILD=$(dirname "$BIN")
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"
command -v clang-tidy >/dev/null || { echo "skipped: clang-tidy is not installed"; exit 77; }
[ -s "$BUILD/compile_commands.json" ] || { echo "skipped: no $BUILD/compile_commands.json"; exit 77; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

CONFIG='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 80}]}'
# tidy BUILD_DIR FILE...: the long functions, and the files clang-tidy could not read.
tidy() {
  local db=$1
  shift
  printf '%s\n' "$@" | xargs -P 4 -n 8 clang-tidy -p "$db" --quiet \
    --extra-arg=-Wno-ignored-optimization-argument --extra-arg=-Wno-unknown-warning-option \
    --checks='-*,readability-function-size' --config="$CONFIG" 2>&1 |
    grep -E 'warning: function|note: [0-9]+ lines|Error while processing'
}
# The files of src/host a compile database holds.
files_in() {
  python3 -c 'import json, sys
for e in json.load(open(sys.argv[1])):
    f = e["file"]
    if "/src/host/" in f: print(f)' "$1" | sort -u
}

mapfile -t native < <(files_in "$BUILD/compile_commands.json")
[ ${#native[@]} -gt 50 ] || fail "only ${#native[@]} files of src/host in $BUILD's compile commands"
tidy "$BUILD" "${native[@]}" >"$WORK/long.txt"
checked=${#native[@]}
WEB_DB=$SRC/build-web
if [ -s "$WEB_DB/compile_commands.json" ]; then
  mapfile -t web < <(files_in "$WEB_DB/compile_commands.json" | grep '/src/host/web/')
  if [ ${#web[@]} -gt 0 ]; then
    tidy "$WEB_DB" "${web[@]}" >>"$WORK/long.txt"
    checked=$((checked + ${#web[@]}))
  fi
fi
if [ -s "$WORK/long.txt" ]; then
  fail "functions of src/host over 80 lines (split them where the steps part):"
  cat "$WORK/long.txt"
fi
finish "$checked files of src/host: no function over 80 lines"
