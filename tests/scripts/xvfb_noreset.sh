#!/usr/bin/env bash
# Every X server the tests and benches start is started with -noreset: by default Xvfb
# resets when its last client leaves, and a window that connects meanwhile is dropped
# ("x11 not available"), which under load happens between two windows of a script.
# Usage: xvfb_noreset.sh BINARY SOURCE_DIR (the binary is not used).
set -u
SRC=$2
missing=$(grep -rnE '(^|[^-])\bXvfb +[-:]' "$SRC/tests" "$SRC/bench" --include='*.sh' |
  grep -v -- '-noreset' | grep -v '^[^:]*:[0-9]*: *#')
if [ -n "$missing" ]; then
  echo "FAIL: Xvfb started without -noreset:"
  echo "$missing"
  exit 1
fi
echo "every Xvfb of the tests and benches is started with -noreset"
