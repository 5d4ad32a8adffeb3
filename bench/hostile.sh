#!/usr/bin/env bash
# Hostile inputs through the headless host, streamed from generators (nothing large is
# written to disk): random bytes, a million saved images, the longest notes, the longest
# pauses, and pauses past the end of the clock (exit 124). Prints the time, the peak
# resident memory, and the memory against a tiny file.
#   usage: bash bench/hostile.sh [BINARY] [RANDOM_MIB]   (default 1024 MiB of random bytes)
set -euo pipefail

bin=${1:-./build/ansiscope}
random_mib=${2:-1024}
[ -x "$bin" ] || { echo "no binary at $bin (build first)" >&2; exit 1; }
work=$(mktemp -d /tmp/ansiscope-hostile-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Random bytes from a keyed stream cipher: the same bytes on every run. Ctrl-Z (26) would
# end the file at once, so it becomes Escape.
random_bytes() {
  if command -v openssl >/dev/null; then
    { openssl enc -aes-128-ctr -nosalt -pass pass:ansiscope -pbkdf2 -in /dev/zero 2>/dev/null ||
      true; } | head -c $((random_mib * 1048576)) | tr '\032' '\033'
  else  # other bytes on every run
    head -c $((random_mib * 1048576)) /dev/urandom | tr '\032' '\033'
  fi
}

saves() {  # a million saves of two sizes in turn: each replaces the one before
  python3 -c '
import sys
out = sys.stdout.buffer
out.write(b"\x1b[G")
chunk = b"\x1b[G0;0;31;31S\x1b[G0;0;63;47S" * 5000
for _ in range(100):
    out.write(chunk)
'
}

deep_dots() {  # 1000 pieces, each one whole note at tempo 32 with 58 dots: 65,535 ticks
  python3 -c '
import sys
sys.stdout.buffer.write((b"\x1b[MT32L1C" + b"." * 58 + b"\x0e") * 1000)
'
}

huge_pauses() {  # 15,000 pauses of 65,535 ms, written three ways: 1,193 ticks each
  python3 -c '
import sys
sys.stdout.buffer.write(b"\x1b[65535P\x1b[-1P\x1b[G\x1b[G-1P\x1b[0m" * 5000)
'
}

# 300,000,000 pauses of 65,535 ms: past the end of the clock's range (some 490 years), which
# ends the run there; it fails with 124 (--max-length=0 leaves a recording unbounded).
end_of_time() {
  python3 -c '
import sys
chunk = b"\x1b[-1P" * 1000000
for _ in range(300):
    sys.stdout.buffer.write(chunk)
sys.stdout.buffer.write(b"never reached")
' 2>/dev/null || true
}

tiny() { printf 'x'; }

run() {  # run NAME GENERATOR: one line of figures
  local name=$1 gen=$2
  "$gen" | /usr/bin/time -f '%e %M' -o "$work/time" "$bin" --display=none --dump=/dev/null \
    /dev/stdin 2>"$work/err" || { echo "$name: exit $? $(cat "$work/err")"; return 1; }
  read -r seconds rss_kb < "$work/time"
  printf '%-22s %8.2f s %9d KiB peak RSS  %5.2fx the tiny file\n' "$name" "$seconds" "$rss_kb" \
    "$(echo "$rss_kb / $base_kb" | bc -l)"
}

tiny | /usr/bin/time -f '%e %M' -o "$work/time" "$bin" --display=none --dump=/dev/null /dev/stdin
read -r _ base_kb < "$work/time"
printf '%-22s %8s   %9d KiB peak RSS\n' "tiny file" "" "$base_kb"
run "random ${random_mib} MiB" random_bytes
run "1,000,000 saves" saves
run "1000 deepest notes" deep_dots
run "15,000 longest pauses" huge_pauses
code=0
end_of_time | /usr/bin/time -f '%e %M' -o "$work/time" "$bin" --display=none --max-length=0 \
  --trace=/dev/null /dev/stdin 2>"$work/err" || code=$?
read -r seconds rss_kb < <(tail -1 "$work/time")
printf '%-22s %8.2f s %9d KiB peak RSS  exit %d (goal 124): %s\n' "the end of virtual time" \
  "$seconds" "$rss_kb" "$code" "$(cat "$work/err")"
[ "$code" -eq 124 ] || exit 1
