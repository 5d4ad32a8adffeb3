#!/usr/bin/env bash
# Converters stay headless: with a display server there (Xvfb) and --display=auto, each
# output option alone makes the run headless: it ends without a key, its output written,
# and no window ever maps (xdotool search, watched while it runs); --display=window with an
# output shows the window and writes the output while the window shows the end, before any
# key. Several files printed headless on a terminal come each under a line naming it; a
# pipe gets the screens alone.
# Usage: converters_headless.sh BINARY SOURCE_DIR. Skipped (77) where no X server can start.
set -u
BIN=$1
SRC=$2

source "$SRC/tests/scripts/lib/window.sh"
needs xdotool python3
start_x_server
export SDL_AUDIODRIVER=dummy
PTY="$SRC/tests/scripts/lib/pty_term.py"

window_count() {
  xdotool search --onlyvisible --name '^ansiscope' 2>/dev/null | wc -l
}

# A file with a tune and a pause: a window, had one opened, would stand for seconds.
printf '\033[0m\033[2J\033[1;33mconverted\r\n\033[MT200L8CDEFG\016\033[1500Pdone\r\n' >"$tmp/art.ans"
cd "$tmp" || exit 1
for option in --png --dump --wav --trace --gif --png=out/%n.png; do
  [ "$option" = --gif ] && ! "$BIN" --display=none --gif=/dev/null "$tmp/art.ans" 2>/dev/null && continue
  rm -rf "$tmp/out" "$tmp"/art.{png,dump.txt,wav,trace.txt,gif}
  mkdir -p "$tmp/out"
  timeout 20 "$BIN" "$option" "$tmp/art.ans" </dev/null >"$tmp/stdout" 2>"$tmp/stderr" &
  pid=$!
  seen=0
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(window_count)" -gt 0 ] && seen=1
    sleep 0.05
  done
  wait "$pid"
  code=$?
  [ "$code" = 0 ] || fail "$option: exit code $code ($(head -c 300 "$tmp/stderr"))"
  [ $seen = 0 ] || fail "$option with a display server: a window was shown"
  made=$(find "$tmp" -maxdepth 2 -name 'art.*' ! -name art.ans | head -1)
  [ -n "$made" ] && [ -s "$made" ] || fail "$option: no output written"
  echo "$option: headless, no window, ${made#"$tmp"/} written"
done

# --display=window with an output: the window, and the output there before its end.
rm -f "$tmp/art.png"
"$BIN" --display=window --audio=off --png "$tmp/art.ans" >"$tmp/stdout" 2>"$tmp/stderr" &
window_pid=$!
deadline=$((SECONDS + 20))
until xdotool search --name 'ended, exit code 0' >/dev/null 2>&1 || [ $SECONDS -ge $deadline ]; do
  sleep 0.05
done
if xdotool search --name 'ended, exit code 0' >/dev/null 2>&1; then
  [ -s "$tmp/art.png" ] || fail "--display=window --png: no picture while the window shows the end"
  xdotool search --name '^ansiscope' windowactivate --sync key Return 2>/dev/null ||
    xdotool key Return
  wait "$window_pid"
  code=$?
  window_pid=
  [ "$code" = 0 ] || fail "--display=window --png: exit code $code"
  echo "--display=window --png: the window shows the end, art.png already written"
else
  fail "--display=window --png: no window showing the end"
fi

# Several screens printed headless: each under its name on a terminal, alone in a pipe.
printf '\033[31mfirst file\r\n' >"$tmp/one.ans"
printf '\033[32msecond file\r\n' >"$tmp/two.ans"
for jobs in 1 2; do
  python3 "$PTY" --out="$tmp/tty.out" -- "$BIN" --display=none --jobs=$jobs one.ans two.ans \
    >/dev/null
  text=$(tr -d '\r' <"$tmp/tty.out" | sed 's/\x1b\[[0-9;]*m//g')
  want=$'== one.ans\nfirst file\n== two.ans\nsecond file'
  [[ "$text" == "$want"* ]] || fail "--jobs=$jobs on a terminal: printed '$text'"
done
piped=$("$BIN" --display=none one.ans two.ans 2>/dev/null)
[ "$piped" = $'first file\nsecond file' ] || fail "in a pipe: printed '$piped'"
python3 "$PTY" --out="$tmp/tty.out" -- "$BIN" --display=none one.ans >/dev/null
grep -q '==' "$tmp/tty.out" && fail "one file on a terminal: a separator was printed"
echo "several screens on a terminal each under a line naming the file; a pipe gets the screens"

finish "converters stay headless"
