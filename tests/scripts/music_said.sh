#!/usr/bin/env bash
# The music said: while the program waits for a tune that plays on after the picture is
# complete, the window's title (Xvfb) and the terminal's line below the screen (a
# pseudo-terminal) say "music playing, Esc stops", with why nothing is heard when nothing
# is; Esc stops the tune there and then, and the words go once it has stopped.
# Usage: music_said.sh BINARY SOURCE_DIR. Skipped (77) without python3; the window's part
# without Xvfb and xdotool.
set -u
BIN=$1
SRC=$2
command -v python3 >/dev/null || { echo "skipped: python3 is not installed"; exit 77; }
PTY="$SRC/tests/scripts/lib/pty_term.py"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
FAILURES=0
fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}

# A picture, then a tune of eight seconds (16 quarter notes at tempo 120) at the file's end.
printf '\033[0m\033[2J\033[1;33mThe picture is complete.\033[0m\r\n\033[MT120L4CDEFGAB>C<BAGFEDCD\016' \
  >"$WORK/tune.ans"

# ---- the terminal ----------------------------------------------------------------------

export TERM=xterm-256color
# Esc typed once the terminal has been quiet for a second: the tune is playing then.
start=$(date +%s%N)
python3 "$PTY" --size=80x26 --answer=none --idle-keys=1:'\x1b' --out="$WORK/term.out" -- \
  env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --display=terminal --audio=off "$WORK/tune.ans"
code=$?
took_ms=$((($(date +%s%N) - start) / 1000000))
[ "$code" = 0 ] || fail "terminal: exit code $code"
words="-- music playing, not heard (--audio=off), Esc stops --"
if grep -aqF -- "$words" "$WORK/term.out"; then
  # Written between a save and a restore of the cursor, then erased the same way; when the
  # line comes before a frame has left the cursor on the last row, a move down comes first.
  perl -0ne 'exit !/\e7(\e\[\d+B)?\e\[0m\e\[2K-- music playing[^\e]*\e8.*\e7(\e\[\d+B)?\e\[0m\e\[2K\e8/s' "$WORK/term.out" ||
    fail "terminal: the line is not taken away"
  [ $took_ms -lt 5000 ] || fail "terminal: Esc did not stop the 8 s tune (${took_ms} ms)"
  echo "terminal: '$words' below the screen, gone after Esc, ${took_ms} ms in all"
else
  fail "terminal: no line '$words'"
fi

# ---- the window ------------------------------------------------------------------------

if command -v Xvfb >/dev/null && command -v xdotool >/dev/null &&
  ldd "$(dirname "$BIN")/ansiscope-display.so" 2>/dev/null | grep -q libSDL2; then
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null; rm -rf "$WORK"' EXIT
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  export DISPLAY=":$(head -1 "$WORK/display")"
  export SDL_AUDIODRIVER=dummy
  export LSAN_OPTIONS="suppressions=$SRC/tests/scripts/window_lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  for audio in auto off; do
    "$BIN" --display=window --audio=$audio "$WORK/tune.ans" >/dev/null 2>&1 &
    pid=$!
    if [ $audio = auto ]; then
      want="ansiscope - $WORK/tune.ans - music playing, Esc stops"
    else
      want="ansiscope - $WORK/tune.ans - music playing, not heard (--audio=off), Esc stops"
    fi
    seen=""
    for _ in $(seq 200); do
      seen=$(xdotool search --name '^ansiscope - ' getwindowname 2>/dev/null | head -1)
      [ "$seen" = "$want" ] && break
      sleep 0.05
    done
    if [ "$seen" = "$want" ]; then
      start=$SECONDS
      xdotool search --name '^ansiscope - ' windowfocus --sync key Escape 2>/dev/null ||
        xdotool key Escape
      for _ in $(seq 100); do
        seen=$(xdotool search --name '^ansiscope - ' getwindowname 2>/dev/null | head -1)
        [[ "$seen" == *"ended, exit code 0"* ]] && break
        sleep 0.05
      done
      [[ "$seen" == *"ended, exit code 0"* ]] && [ $((SECONDS - start)) -lt 4 ] ||
        fail "window, --audio=$audio: after Esc the title is '$seen'"
      echo "window, --audio=$audio: the title said '${want#*tune.ans - }'; Esc ended the tune"
      xdotool key Escape
    else
      fail "window, --audio=$audio: the title is '$seen', not '$want'"
    fi
    wait "$pid" 2>/dev/null || kill "$pid" 2>/dev/null
  done
else
  echo "note: no Xvfb, xdotool or SDL2: the window's title is not checked"
fi

[ $FAILURES -eq 0 ] || exit 1
echo "the music is said where it plays"
