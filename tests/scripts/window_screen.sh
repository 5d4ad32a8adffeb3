#!/usr/bin/env bash
# The window host in a real X server (Xvfb): for each file, photographs of the window
# (xwd -root), with the window's scaling undone, equal the headless --png of the same
# file: text, colours and graphics, and the blinking cells in both of their phases. The
# window stays on the final screen after the end, and the process then exits with the
# program's code. Skipped (77) where no X server can start.
# Usage: window_screen.sh BINARY SOURCE_DIR
set -u
BIN=$1
SRC=$2
CONVERT=/usr/bin/convert

source "$SRC/tests/scripts/lib/window.sh"
needs xwd compare
[ -x "$CONVERT" ] || skip "ImageMagick's convert is not installed"
start_x_server
export SDL_AUDIODRIVER=dummy
XDOTOOL=$(command -v xdotool)
[ -n "$XDOTOOL" ] || echo "note: xdotool is not installed: no keys are typed into the window"

palette=(000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA)

# ImageMagick draw arguments from a dump: the blinking cells filled with their background
# (the hidden phase), or the cursor's cell in black (masked: the PNG has no cursor).
blink_cells() {
  local -n args=$2
  local x y bg
  while read -r x y bg; do
    args+=(-fill "#${palette[bg]}" -draw "rectangle $x,$y $((x + 7)),$((y + 15))")
  done < <(awk 'function hex(h) { return index("0123456789ABCDEF", substr(h, 1, 1)) * 16 - 17 + index("0123456789ABCDEF", substr(h, 2, 1)) }
    NR >= 31 && NR <= 55 {
      for (c = 0; c < 80; c++) {
        a = hex(substr($0, 2 * c + 1, 2))
        if (a >= 128) print 8 * c, 16 * (NR - 31), int(a / 16) % 8
      }
    }' "$1")
}

# The window's picture as the headless PNG draws it: crop, undo the scaling, and for
# text drop the ninth column of every cell. The window opens at 720x540, centred on the
# 1024x768 screen: at 152,114.
photograph() {
  local out=$1 display=$2
  shift 2
  case "$display" in
    text) xwd -root -silent | $CONVERT xwd:- -crop 720x540+152+114 +repage -sample '720x400!' \
      -crop 9x400 +repage -crop 8x400+0+0 +repage +append "$@" "$out" ;;
    text8) xwd -root -silent | $CONVERT xwd:- -crop 720x540+152+114 +repage -sample '640x400!' \
      "$@" "$out" ;;
    "graphics 640x480") xwd -root -silent | $CONVERT xwd:- -crop 640x480+192+144 +repage "$@" "$out" ;;
    "graphics 640x350") xwd -root -silent | $CONVERT xwd:- -crop 720x540+152+114 +repage \
      -sample '640x350!' "$@" "$out" ;;
  esac
}

check_file() {
  local name=$1 file=$2
  shift 2
  local dir="$tmp/$name"
  mkdir -p "$dir"
  "$BIN" --display=none --png="$dir/expected.png" --dump="$dir/expected.dump" "$@" "$file"
  local expected_code=$?
  local display
  display=$(sed -n 2p "$dir/expected.dump" | sed 's/^display //')
  local photo_display=$display
  [ "$display" = text ] && [[ " $* " == *" --cell-width=8 "* ]] && photo_display=text8

  local mask=() hidden=()
  if [ "$display" = text ]; then
    cursor_mask "$dir/expected.dump" mask
    blink_cells "$dir/expected.dump" hidden
  fi
  $CONVERT "$dir/expected.png" -type TrueColor "${mask[@]}" "$dir/visible.png"
  local want_hidden=no
  if [ ${#hidden[@]} -gt 0 ]; then
    want_hidden=yes
    $CONVERT "$dir/expected.png" -type TrueColor "${hidden[@]}" "${mask[@]}" "$dir/hidden.png"
  fi

  "$BIN" --display=window --audio=off "$@" "$file" >"$dir/stdout" 2>"$dir/stderr" &
  window_pid=$!
  # The end: the title says so, with the exit code.
  local title="ansiscope - $file - ended, exit code $expected_code (Enter, Space, Esc or q: close)"
  local deadline=$((SECONDS + 60))
  until xwd -silent -name "$title" >/dev/null 2>&1; do
    if [ $SECONDS -ge $deadline ] || ! kill -0 "$window_pid" 2>/dev/null; then
      fail "$name: no window titled '$title'"
      break
    fi
    sleep 0.05
  done

  # The final screen, photographed until both blink phases have been seen.
  local seen_visible=no seen_hidden=no last="" shots=0
  deadline=$((SECONDS + 10))
  while [ $SECONDS -lt $deadline ]; do
    photograph "$dir/shot.png" "$photo_display" "${mask[@]}" || break
    shots=$((shots + 1))
    last=$(differing_pixels "$dir/shot.png" "$dir/visible.png")
    [ "$last" = 0 ] && seen_visible=yes
    if [ "$want_hidden" = yes ] && [ "$(differing_pixels "$dir/shot.png" "$dir/hidden.png")" = 0 ]; then
      seen_hidden=yes
    fi
    [ "$seen_visible" = yes ] && { [ "$want_hidden" = no ] || [ "$seen_hidden" = yes ]; } && break
    sleep 0.05
  done
  kill -0 "$window_pid" 2>/dev/null || fail "$name: the window did not stay open after the end"
  # A key closes it and the process ends with the program's code; without xdotool an
  # ending signal does, with 128 + its number.
  local want_code=$expected_code
  if [ -n "$XDOTOOL" ]; then
    xdotool mousemove 500 400 key space
  else
    kill -TERM "$window_pid" 2>/dev/null
    want_code=143
  fi
  wait "$window_pid"
  local code=$?
  window_pid=
  [ "$seen_visible" = yes ] || fail "$name: no photograph matched the headless picture ($last pixels differ; see $dir)"
  [ "$want_hidden" = no ] || [ "$seen_hidden" = yes ] ||
    fail "$name: the blinking cells never showed their hidden phase"
  [ "$code" = "$want_code" ] || fail "$name: exit code $code, wanted $want_code"
  [ -s "$dir/stderr" ] && echo "$name stderr: $(head -3 "$dir/stderr")"
  echo "$name: display $display, $shots photographs, visible phase $seen_visible, hidden phase $seen_hidden (wanted: $want_hidden), exit $code"
}

check_file colours "$SRC/examples/colours.ans"
check_file animation_8x16 "$SRC/examples/animation.ans" --cell-width=8
check_file graphics "$SRC/tests/fixtures/graphics/text_over_graphics.ans"
check_file random_pixels "$SRC/tests/fixtures/graphics/random_pixels.ans"
check_file ega "$SRC/tests/fixtures/graphics/ega_screen.ans" --adapter=ega

# A file that cannot be opened: its line in the terminal, no window, exit 0.
"$BIN" --display=window --audio=off "$tmp/no such file.ans" >"$tmp/nf.out" 2>"$tmp/nf.err" &
window_pid=$!
opened=no
for _ in $(seq 20); do
  kill -0 "$window_pid" 2>/dev/null || break
  [ -n "$(grep -l ansi-program /proc/"$window_pid"/task/*/comm 2>/dev/null)" ] && opened=yes
  sleep 0.1
done
kill -0 "$window_pid" 2>/dev/null && fail "not found: still running (a window left open?)"
kill -9 "$window_pid" 2>/dev/null
wait "$window_pid"
code=$?
window_pid=
[ "$code" = 0 ] || fail "not found: exit code $code"
[ "$(cat "$tmp/nf.out")" = "File Not Found." ] || fail "not found: printed '$(cat "$tmp/nf.out")'"
echo "not found: exit $code, printed '$(cat "$tmp/nf.out")'"

# An ending signal during a long piece of music ends the program at once, speaker silent.
"$BIN" --display=window --audio=off --trace="$tmp/close.trace" "$SRC/examples/music.ans" \
  >/dev/null 2>&1 &
window_pid=$!
for _ in $(seq 100); do program_running "$window_pid" && break; sleep 0.05; done
sleep 1
start=$(date +%s%N)
kill -TERM "$window_pid"
wait "$window_pid"
code=$?
window_pid=
took_ms=$((($(date +%s%N) - start) / 1000000))
[ "$code" = 143 ] || fail "close: exit code $code, wanted 143 (128 + SIGTERM)"
[ "$(tail -1 "$tmp/close.trace" | cut -d' ' -f2)" = off ] || fail "close: the speaker was left sounding"
[ $took_ms -lt 3000 ] || fail "close: took $took_ms ms to end"
echo "SIGTERM during music: exit $code after $took_ms ms, last trace line '$(tail -1 "$tmp/close.trace")'"

# Keys typed into the window reach the program: Escape cuts a wait for music short, and
# Ctrl+C ends the program as Ctrl-Break does.
if [ -n "$XDOTOOL" ]; then
  # A whole note of 4 s, then a second piece that waits for it, then text.
  printf '\033[MT60L1O2C\016\033[M\016done' >"$tmp/wait.ans"
  for key in Escape ctrl+c; do
    "$BIN" --display=window --audio=off --trace="$tmp/key.trace" --dump="$tmp/key.dump" \
      "$tmp/wait.ans" >/dev/null 2>&1 &
    window_pid=$!
    for _ in $(seq 100); do program_running "$window_pid" && break; sleep 0.05; done
    sleep 0.5
    start=$(date +%s%N)
    xdotool mousemove 500 400 key "$key"
    for _ in $(seq 100); do program_running "$window_pid" || break; sleep 0.02; done
    took_ms=$((($(date +%s%N) - start) / 1000000))
    # Space goes on once the window shows the end (a key before that is the program's).
    for _ in $(seq 200); do
      xdotool search --name ' - ended, exit code' >/dev/null 2>&1 && break
      sleep 0.05
    done
    xdotool mousemove 500 400 key space
    wait "$window_pid"
    code=$?
    window_pid=
    row1=$(sed -n 6p "$tmp/key.dump" | sed 's/ *$//')
    case $key in
      Escape) want_code=0 want_row=done ;;
      *) want_code=255 want_row=^C ;;
    esac
    [ "$code" = "$want_code" ] || fail "$key: exit code $code, wanted $want_code"
    [ "$row1" = "$want_row" ] || fail "$key: the screen shows '$row1', wanted '$want_row'"
    [ $took_ms -lt 2000 ] || fail "$key: the program took $took_ms ms to react"
    [ "$(tail -1 "$tmp/key.trace" | cut -d' ' -f2)" = off ] || fail "$key: the speaker was left sounding"
    echo "key $key during a wait for music: program ended after $took_ms ms, exit $code, screen '$row1'"
  done

  # Several files in one window, in turn: Space goes on to the next, Escape ends the rest.
  for n in one two three; do printf '%s\r\n' "$n" >"$tmp/$n.ans"; done
  "$BIN" --display=window --audio=off "$tmp/one.ans" "$tmp/two.ans" "$tmp/three.ans" \
    >/dev/null 2>"$tmp/several.err" &
  window_pid=$!
  ended() { echo "ansiscope - $tmp/$1.ans - ended, exit code 0 (Enter or Space: next file; Esc or q: quit)"; }
  for n in one two; do
    deadline=$((SECONDS + 30))
    until xwd -silent -name "$(ended $n)" >/dev/null 2>&1; do
      [ $SECONDS -ge $deadline ] && { fail "several files: no window titled '$(ended $n)'"; break; }
      sleep 0.05
    done
    [ $n = one ] && xdotool mousemove 500 400 key space
  done
  xdotool mousemove 500 400 key Escape
  wait "$window_pid"
  code=$?
  window_pid=
  [ "$code" = 1 ] || fail "several files ended by Escape: exit code $code, wanted 1"
  grep -qx 'ansiscope: 3 files: 2 shown, 1 not run' "$tmp/several.err" ||
    fail "several files: standard error says '$(cat "$tmp/several.err")'"
  echo "several files in one window: Space went on, Escape ended the rest, exit $code"
fi

if [ $failures -ne 0 ]; then
  trap - EXIT
  echo "pictures kept in $tmp"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
echo "window pictures match the headless ones"
