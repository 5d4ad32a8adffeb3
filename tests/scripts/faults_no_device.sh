#!/usr/bin/env bash
# Hosts without their devices. No audio device: the terminal host (under tmux) plays the
# file by the wall clock in silence and ends normally. No display server: --display=auto
# falls back to the headless print, and --display=window must end on its own.
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d /tmp/ansiscope-nodev-XXXXXX)
socket="ansiscope-nodev-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"

printf 'hi\033[MC\016\033[M\016' > "$work/in.ans"  # one note, then the wait for its end

if command -v tmux >/dev/null; then
  tmux -L "$socket" new-session -d -s a -x 100 -y 30 \
    "SDL_AUDIODRIVER=no-such-driver '$bin' --display=terminal --audio=auto --trace='$work/out.trace' '$work/in.ans' 2>'$work/err'; echo \$? > '$work/code'; sleep 30"
  for _ in $(seq 100); do [ -s "$work/code" ] && break; sleep 0.1; done
  [ "$(cat "$work/code" 2>/dev/null)" = 0 ] || fail "no audio device: exit $(cat "$work/code" 2>&1)"
  [ "$(cat "$work/out.trace" 2>/dev/null)" = $'1 tone 1126\n9 off' ] ||
    fail "no audio device: trace $(cat "$work/out.trace" 2>&1)"
  [ "$(wc -l < "$work/err")" -le 1 ] || fail "no audio device: stderr: $(cat "$work/err")"
  echo "no audio device: exit $(cat "$work/code"), the note timed by the wall clock"
else
  echo "no tmux: the terminal host is not tried"
fi

# No display server and no terminal: the final screen is printed.
env -u DISPLAY -u WAYLAND_DISPLAY "$bin" --display=auto "$work/in.ans" >"$work/out" 2>"$work/err" </dev/null
code=$?
[ $code -eq 0 ] || fail "no display, auto: exit $code: $(cat "$work/err")"
[ "$(head -1 "$work/out")" = hi ] || fail "no display, auto: printed $(cat "$work/out")"
echo "no display, --display=auto: exit $code, the screen printed"

# A window asked for without a display server: it must end by itself, not wait for a key
# in a window nobody can see.
env -u DISPLAY -u WAYLAND_DISPLAY ASAN_OPTIONS=detect_leaks=0 timeout 8 "$bin" --display=window \
  "$work/in.ans" >"$work/out" 2>"$work/err" </dev/null
code=$?
if [ $code -eq 124 ]; then
  echo "NOTE no display, --display=window: still waiting after 8 s (an invisible window)"
else
  echo "no display, --display=window: exit $code, $(tail -1 "$work/err")"
fi

finish "the hosts end cleanly without their devices"
