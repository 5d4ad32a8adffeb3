#!/usr/bin/env bash
# SIGTERM and SIGHUP to a running ansiscope.
# Headless: blocked on a pipe that holds the rest of the file, and busy with an endless
# stream; the program ends through its exit chain (speaker off: the trace ends "off"),
# the outputs are written and the exit code is 128 + the signal.
# Terminal host under tmux (skipped without tmux): the terminal's modes are what they were
# before the run, the trace ends "off" and the process ends with 128 + the signal.
# Window host on Xvfb (skipped without it): ends at once, the trace ending "off".
set -u
bin=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
work=$(mktemp -d /tmp/ansiscope-signals-XXXXXX)
socket="ansiscope-signals-$$"
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null
  [ -n "${feeder:-}" ] && kill "$feeder" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

wait_for() {  # wait_for FILE: up to 20 s for FILE to exist
  for _ in $(seq 200); do [ -s "$1" ] && return 0; sleep 0.1; done
  return 1
}

# A tone, a pause so that the tone sounds at tick 1, some text; the writer then keeps the
# pipe open, so the program blocks in its read until the signal.
headless_blocked() {
  local sig=$1 expected=$2 dir="$work/blocked-$1"
  mkdir -p "$dir"
  mkfifo "$dir/in.fifo"
  (printf '\033[MC\016\033[100Phello'; sleep 60) > "$dir/in.fifo" &
  feeder=$!
  "$bin" --display=none --trace="$dir/out.trace" --dump="$dir/out.dump" "$dir/in.fifo" \
    2>"$dir/err" &
  local pid=$!
  sleep 1
  kill -"$sig" "$pid"
  wait "$pid"
  local code=$?
  kill "$feeder" 2>/dev/null
  wait "$feeder" 2>/dev/null
  feeder=
  [ $code -eq "$expected" ] || fail "headless, blocked read, SIG$sig: exit $code, expected $expected"
  [ "$(tail -1 "$dir/out.trace" 2>/dev/null)" = "1 off" ] ||
    fail "headless SIG$sig: trace does not end with the speaker off: $(cat "$dir/out.trace" 2>&1)"
  grep -q '^hello' "$dir/out.dump" 2>/dev/null || fail "headless SIG$sig: no dump of the screen"
  [ -z "$(ls "$dir" | grep tmp-)" ] || fail "headless SIG$sig: temporary files left: $(ls "$dir")"
  echo "headless, blocked read, SIG$sig: exit $code, trace: $(tr '\n' ' ' < "$dir/out.trace")"
}

# An endless stream: the program never waits, the signal has to be taken while it works.
headless_busy() {
  local sig=$1 expected=$2 dir="$work/busy-$1"
  mkdir -p "$dir"
  (yes $'\033[1;33mbusy\033[0m line' 2>/dev/null) | "$bin" --display=none --trace="$dir/out.trace" \
    /dev/stdin >/dev/null 2>"$dir/err" &
  local pid=$!
  sleep 1
  local start=$SECONDS
  kill -"$sig" "$pid"
  wait "$pid"
  local code=$?
  [ $code -eq "$expected" ] || fail "headless, busy, SIG$sig: exit $code, expected $expected"
  [ $((SECONDS - start)) -le 5 ] || fail "headless, busy, SIG$sig: took $((SECONDS - start)) s to end"
  [ -f "$dir/out.trace" ] || fail "headless, busy, SIG$sig: the trace was not written"
  echo "headless, busy, SIG$sig: exit $code"
}

headless_blocked TERM 143
headless_blocked HUP 129
headless_busy TERM 143
headless_busy HUP 129

terminal_host() {
  local sig=$1 expected=$2 dir="$work/terminal-$1"
  mkdir -p "$dir"
  printf '\033[MT32L1C\016\033[30000Pdone' > "$dir/in.ans"  # the note lasts 7.5 s
  tmux -L "$socket" new-session -d -s "t$sig" -x 100 -y 30 \
    "stty -g > '$dir/before'; sh -c 'echo \$\$ > \"$dir/pid\"; exec \"$bin\" --display=terminal --audio=off --trace=\"$dir/out.trace\" \"$dir/in.ans\"'; echo \$? > '$dir/code'; stty -g > '$dir/after'; sleep 30"
  wait_for "$dir/pid" || { fail "terminal SIG$sig: the host did not start"; return; }
  sleep 1.5
  local tty
  tty=$(tmux -L "$socket" display -p -t "t$sig" '#{pane_tty}')
  local during
  during=$(stty -F "$tty" -g)
  kill -"$sig" "$(cat "$dir/pid")"
  wait_for "$dir/after" || { fail "terminal SIG$sig: the host did not end"; return; }
  local code
  code=$(cat "$dir/code")
  [ "$code" -eq "$expected" ] || fail "terminal SIG$sig: exit $code, expected $expected"
  [ "$during" != "$(cat "$dir/before")" ] || fail "terminal SIG$sig: the run never changed the modes"
  [ "$(cat "$dir/after")" = "$(cat "$dir/before")" ] ||
    fail "terminal SIG$sig: modes not restored: before $(cat "$dir/before"), after $(cat "$dir/after")"
  # The host ends through the exit chain: its outputs are written, the speaker is off.
  tail -1 "$dir/out.trace" 2>/dev/null | grep -qE '^[0-9]+ off$' ||
    fail "terminal SIG$sig: the trace does not end with the speaker off: $(cat "$dir/out.trace" 2>&1)"
  [ -z "$(ls "$dir" | grep tmp-)" ] || fail "terminal SIG$sig: temporary files left: $(ls "$dir")"
  echo "terminal host, SIG$sig: exit $code, modes restored, trace ends: $(tail -1 "$dir/out.trace")"
  tmux -L "$socket" kill-session -t "t$sig" 2>/dev/null
}

if command -v tmux >/dev/null; then
  terminal_host TERM 143
  terminal_host HUP 129
else
  echo "no tmux: the terminal host is not tried"
fi

window_host() {
  local sig=$1 expected=$2 dir="$work/window-$1"
  mkdir -p "$dir"
  printf '\033[MT32L1C\016\033[30000Pdone' > "$dir/in.ans"  # the note lasts 7.5 s
  # SDL's own libraries keep allocations to the end: not this program's leaks.
  DISPLAY=":$display" ASAN_OPTIONS=detect_leaks=0 "$bin" --display=window --audio=off \
    --trace="$dir/out.trace" "$dir/in.ans" >/dev/null 2>"$dir/err" &
  local pid=$!
  sleep 2
  kill -"$sig" "$pid"
  local start=$SECONDS
  wait "$pid"
  local code=$?
  [ $code -eq "$expected" ] || fail "window SIG$sig: exit $code, expected $expected: $(cat "$dir/err")"
  [ $((SECONDS - start)) -le 5 ] || fail "window SIG$sig: took $((SECONDS - start)) s to end"
  tail -1 "$dir/out.trace" 2>/dev/null | grep -qE '^[0-9]+ off$' ||
    fail "window SIG$sig: the trace does not end with the speaker off: $(cat "$dir/out.trace" 2>&1)"
  [ -z "$(ls "$dir" | grep tmp-)" ] || fail "window SIG$sig: temporary files left: $(ls "$dir")"
  echo "window host, SIG$sig: exit $code, trace ends: $(tail -1 "$dir/out.trace" 2>/dev/null)"
}

if command -v Xvfb >/dev/null; then
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  wait_for "$work/display"
  display=$(cat "$work/display")
  window_host TERM 143
  window_host HUP 129
  kill "$xvfb"
  xvfb=
else
  echo "no Xvfb: the window host is not tried"
fi

[ $failures -eq 0 ] || exit 1
echo "signals end every run cleanly"
