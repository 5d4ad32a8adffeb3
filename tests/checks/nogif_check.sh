#!/usr/bin/env bash
# A build without giflib refuses --gif: one line on standard error, exit 64, no file.
# Usage: nogif_check.sh BINARY SOURCE_DIR (run by `make check-nogif`, not by CTest).
set -u
BIN=$(realpath "$1")
SRC=$(realpath "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
"$BIN" --display=none --gif=out.gif "$SRC/examples/demo.ans" >out.txt 2>err.txt
code=$?
lines=$(wc -l <err.txt)
if [ "$code" != 64 ] || [ "$lines" != 1 ] || [ -e out.gif ] || [ -s out.txt ]; then
  echo "FAIL: --gif without giflib: exit $code, $lines lines on stderr, gif $( [ -e out.gif ] && echo written || echo absent)"
  cat err.txt
  exit 1
fi
"$BIN" --display=none --dump=out.dump "$SRC/examples/demo.ans" || { echo "FAIL: the build without GIF support does not run"; exit 1; }
echo "no-GIF build: --gif refused with exit 64: $(cat err.txt)"
