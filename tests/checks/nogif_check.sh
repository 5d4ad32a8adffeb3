#!/usr/bin/env bash
# A build without the tests (and so without giflib, which only the tests use to decode)
# needs no libgif and writes --gif itself: a whole GIF, the same bytes as the release
# build's when that is there.
# Usage: nogif_check.sh BINARY SOURCE_DIR (run by `make check-nogif`, not by CTest).
set -u
BIN=$(realpath "$1")
SRC=$(realpath "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
if readelf -d "$BIN" | grep -q 'NEEDED.*libgif'; then
  echo "FAIL: the build without the tests needs libgif"
  exit 1
fi
"$BIN" --display=none --gif=out.gif "$SRC/examples/demo.ans" >out.txt 2>err.txt
code=$?
if [ "$code" != 0 ] || [ -s err.txt ] || [ "$(head -c 6 out.gif 2>/dev/null)" != GIF89a ] ||
  [ "$(tail -c 1 out.gif | od -An -tx1 | tr -d ' ')" != 3b ]; then
  echo "FAIL: --gif without giflib: exit $code, gif $( [ -e out.gif ] && echo "of $(stat -c %s out.gif) bytes" || echo absent)"
  cat err.txt
  exit 1
fi
RELEASE="$SRC/build/ansiscope"
if [ -x "$RELEASE" ]; then
  "$RELEASE" --display=none --gif=release.gif "$SRC/examples/demo.ans" >/dev/null 2>&1
  cmp -s out.gif release.gif || { echo "FAIL: the GIF differs from the release build's"; exit 1; }
fi
echo "no-giflib build: --gif writes $(stat -c %s out.gif) bytes$( [ -x "$RELEASE" ] && echo ", the release build's")"
