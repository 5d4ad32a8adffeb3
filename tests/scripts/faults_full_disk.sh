#!/usr/bin/env bash
# Outputs written to a full disk: a small tmpfs, nearly filled, takes each of --dump,
# --png, --wav and --trace. Each run must end with the host error (exit 74, one line on
# standard error), leave an older file under the final name as it was, and leave no
# temporary file behind. Needs root to mount the tmpfs; skips (77) otherwise.
set -u
bin=$1
work=$(mktemp -d /tmp/ansiscope-full-XXXXXX)
mnt="$work/disk"
mkdir -p "$mnt"
cleanup() {
  mountpoint -q "$mnt" && umount "$mnt"
  rm -rf "$work"
}
trap cleanup EXIT
if [ "$(id -u)" != 0 ] || ! mount -t tmpfs -o size=256k,mode=0777 tmpfs "$mnt" 2>/dev/null; then
  echo "cannot mount a tmpfs here (needs root)"
  exit 77
fi

# Music enough for a long trace and a long WAV: 40 pieces of 200 notes each, drawn in
# graphics mode so that the PNG is the framebuffer.
python3 - "$work/in.ans" <<'PY'
import sys
piece = b"\x1b[MT255L64" + b"CDEFGAB" * 28 + b"\x0e"
art = b"\x1b[G" + b"".join(b"\x1b[G%d;%d;%dO" % (i * 7 % 640, i * 13 % 480, i % 90) for i in range(300))
open(sys.argv[1], "wb").write(art + piece * 40)
PY

. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"

for kind in dump png wav trace; do
  rm -f "$mnt"/*
  printf 'old' > "$mnt/out.$kind"
  # Leave about 2 KB free: the output needs more than that.
  avail=$(($(stat -f -c '%a*%S' "$mnt")))
  head -c $((avail - 2048)) /dev/zero > "$mnt/filler" 2>/dev/null
  "$bin" --display=none --"$kind"="$mnt/out.$kind" "$work/in.ans" >"$work/out" 2>"$work/err"
  code=$?
  [ $code -eq 74 ] || fail "--$kind on a full disk: exit $code, expected 74"
  lines=$(wc -l < "$work/err")
  [ "$lines" -eq 1 ] || fail "--$kind: $lines lines on standard error: $(cat "$work/err")"
  grep -q "out.$kind" "$work/err" || fail "--$kind: the error does not name the file"
  [ "$(cat "$mnt/out.$kind")" = old ] || fail "--$kind: the older file under the final name changed"
  leftovers=$(ls "$mnt" | grep -v -e '^filler$' -e "^out.$kind\$")
  [ -z "$leftovers" ] || fail "--$kind: left behind: $leftovers"
  echo "--$kind: exit $code, $(cat "$work/err")"
done

# Without an older file nothing at all may appear under the final name.
rm -f "$mnt"/*
avail=$(($(stat -f -c '%a*%S' "$mnt")))
head -c $((avail - 2048)) /dev/zero > "$mnt/filler" 2>/dev/null
"$bin" --display=none --wav="$mnt/new.wav" "$work/in.ans" >/dev/null 2>&1
code=$?
[ $code -eq 74 ] || fail "--wav to a new file on a full disk: exit $code"
[ ! -e "$mnt/new.wav" ] || fail "a partial new.wav was left"

finish "all outputs end with the host error on a full disk"
