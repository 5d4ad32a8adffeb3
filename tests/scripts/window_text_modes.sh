#!/usr/bin/env bash
# The window in the PC's other text modes, in a real X server (Xvfb): an 80x50 file (its
# SAUCE font IBM VGA50) and a 132-column one (--text-mode=132x25, and SAUCE's width 132)
# open at their screen's shape and size (a whole multiple of 720x540 and of 1056x792: the
# monitor's 4:3), and a
# photograph of the window, its scaling undone, equals the headless --png of the same
# file. Skipped (77) where no X server can start.
# Usage: window_text_modes.sh BINARY SOURCE_DIR
set -u
BIN=$1
SRC=$2
CONVERT=/usr/bin/convert

source "$SRC/tests/scripts/lib/window.sh"
needs xwd compare
[ -x "$CONVERT" ] || skip "ImageMagick's convert is not installed"
export XVFB_SCREEN=1600x1200
start_x_server
export SDL_AUDIODRIVER=dummy

# A SAUCE record (128 bytes after a Ctrl-Z) with the font name and the width given.
with_sauce() {
  local width=$1 font=$2
  python3 - "$width" "$font" <<'EOF'
import struct, sys
width, font = int(sys.argv[1]), sys.argv[2].encode()
record = (b"SAUCE00" + b" " * 35 + b" " * 20 + b" " * 20 + b" " * 8 + struct.pack("<I", 0)
          + bytes([1, 1]) + struct.pack("<HHHH", width, 0, 0, 0) + bytes([0, 0])
          + font.ljust(22, b"\0"))
sys.stdout.buffer.write(b"\x1a" + record)
EOF
}

# Art across the whole screen: a numbered line on every row, blocks at its last column.
art() {
  local columns=$1 rows=$2 r
  printf '\033[0m\033[2J'
  for r in $(seq 1 "$rows"); do
    printf '\033[%d;1H\033[1;3%dm%03d %s' "$r" $((r % 7 + 1)) "$r" "text mode row"
    # The last column, but for the bottom row's, which would scroll the screen.
    [ "$r" -lt "$rows" ] && printf '\033[%d;%dH\033[0;4%dm\xdb' "$r" "$columns" $((r % 7))
  done
  printf '\033[0m\033[1;1H'
}

check_mode() {
  local name=$1 file=$2 want_size=$3
  shift 3
  local dir="$tmp/$name"
  mkdir -p "$dir"
  "$BIN" --display=none --cell-width=8 --png="$dir/expected.png" --dump="$dir/expected.dump" \
    "$@" "$file" || fail "$name: the headless run failed"
  local width height
  read -r width height < <(identify -format '%w %h' "$dir/expected.png")
  local mask=()
  # The cursor's cell, black in the photograph (the PNG has none).
  local column row cell_h=$((height / $(sed -n 5p "$dir/expected.dump" | cut -d' ' -f3)))
  read -r _ column row < <(sed -n 3p "$dir/expected.dump")
  mask=(-fill "#000000" -draw "rectangle $((8 * (column - 1))),$((cell_h * (row - 1))) $((8 * column - 1)),$((cell_h * row - 1))")
  $CONVERT "$dir/expected.png" -type TrueColor "${mask[@]}" "$dir/visible.png"

  "$BIN" --display=window --audio=off --cell-width=8 "$@" "$file" >"$dir/stdout" 2>"$dir/stderr" &
  window_pid=$!
  local title="ansiscope - $file - ended, exit code 0 (Enter, Space, Esc or q: close)"
  local deadline=$((SECONDS + 60)) size=""
  until xwd -silent -name "$title" >"$dir/window.xwd" 2>/dev/null; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$window_pid" 2>/dev/null; then
      fail "$name: no window titled '$title' ($(head -2 "$dir/stderr"))"
      break
    fi
    sleep 0.05
  done
  # A whole multiple of the size it opens at, on this 1600x1200 screen.
  size=$($CONVERT "xwd:$dir/window.xwd" -format '%wx%h' info: 2>/dev/null)
  local w=${size%x*} h=${size#*x} bw=${want_size%x*} bh=${want_size#*x}
  { [ -n "$size" ] && [ $((w % bw)) = 0 ] && [ $((w / bw * bh)) = "$h" ]; } ||
    fail "$name: the window is $size, not a multiple of $want_size"
  local matched=no last=""
  deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ]; do
    xwd -silent -name "$title" | $CONVERT xwd:- -sample "${width}x${height}!" "${mask[@]}" \
      "$dir/shot.png" || break
    last=$(differing_pixels "$dir/shot.png" "$dir/visible.png")
    [ "$last" = 0 ] && matched=yes && break
    sleep 0.05
  done
  kill -TERM "$window_pid" 2>/dev/null
  wait "$window_pid"
  window_pid=
  [ "$matched" = yes ] || fail "$name: no photograph matched the headless picture ($last pixels differ; see $dir)"
  echo "$name: window $size, picture ${width}x${height}, photograph matched: $matched"
}

{ art 80 50; with_sauce 80 "IBM VGA50"; } >"$tmp/vga50.ans"
{ art 132 25; } >"$tmp/wide.ans"
{ art 132 25; with_sauce 132 "IBM VGA"; } >"$tmp/wide_sauce.ans"

check_mode vga50 "$tmp/vga50.ans" 720x540
check_mode columns132 "$tmp/wide.ans" 1056x792 --text-mode=132x25
check_mode columns132_sauce "$tmp/wide_sauce.ans" 1056x792

finish "the window shows 80x50 and 132-column screens at their shape, as the headless pictures"
