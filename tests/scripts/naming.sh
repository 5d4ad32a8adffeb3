#!/usr/bin/env bash
# Names follow the rules of CONTRIBUTING.md, as the repository's .clang-tidy states them:
# clang-tidy's naming check over every source the native build compiles.
# Usage: naming.sh BINARY SOURCE_DIR (the build's compile_commands.json is beside BINARY).
set -u
BUILD=$(dirname "$1")
SRC=$2
command -v clang-tidy >/dev/null 2>&1 || { echo "clang-tidy is not installed: skipped"; exit 77; }
[ -f "$BUILD/compile_commands.json" ] || { echo "no compile_commands.json in $BUILD: skipped"; exit 77; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"
report=$(cd "$SRC" && find src -name '*.cpp' -not -path 'src/host/web/*' |
  xargs -P "$(nproc)" -n 4 clang-tidy -p "$BUILD" --quiet 2>/dev/null | grep 'warning:' | sort -u)
[ -z "$report" ] || fail "names against the rules:"$'\n'"$report"
finish "every name follows the naming rules"
