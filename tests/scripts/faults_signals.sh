#!/usr/bin/env bash
# Signals to a running ansiscope, a table of SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGUSR1 and
# SIGQUIT over the three hosts. SIGINT is the PC's Ctrl-Break (255); SIGPIPE is ignored
# (the run goes on; a SIGTERM then ends it); the others end the program through its exit
# chain with 128 + the signal. Each time: the exit code, the speaker silent (the trace
# ends "off"), every output whole, no temporary file left.
# Headless: blocked on a pipe that holds the rest of the file, and busy with an endless
# stream.
# Terminal host under tmux (skipped without tmux): the terminal's modes are what they were
# before the run.
# During a final encode, SIGINT, SIGTERM and SIGHUP alike end the process at once.
# Window host on Xvfb (skipped without it): ends at once.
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
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"

# The signals and the exit codes they end a run with.
table=("INT 255" "TERM 143" "HUP 129" "PIPE 143" "USR1 138" "QUIT 131")

# Sends SIG to PID; SIGPIPE must leave the run going, and a SIGTERM then ends it.
send() {
  local sig=$1 pid=$2 name=$3
  kill -"$sig" "$pid"
  if [ "$sig" = PIPE ]; then
    sleep 1
    kill -0 "$pid" 2>/dev/null || fail "$name: SIGPIPE ended the run"
    kill -TERM "$pid"
  fi
}

# A dump is whole: its header, 25 rows of glyphs and 25 of attributes.
dump_whole() {
  [ "$(head -1 "$1" 2>/dev/null)" = "ansiscope-dump 1" ] && [ "$(wc -l <"$1")" -eq 55 ]
}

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
  send "$sig" "$pid" "headless, blocked read"
  wait "$pid"
  local code=$?
  kill "$feeder" 2>/dev/null
  wait "$feeder" 2>/dev/null
  feeder=
  [ $code -eq "$expected" ] || fail "headless, blocked read, SIG$sig: exit $code, expected $expected"
  [ "$(tail -1 "$dir/out.trace" 2>/dev/null)" = "1 off" ] ||
    fail "headless SIG$sig: trace does not end with the speaker off: $(cat "$dir/out.trace" 2>&1)"
  grep -q '^hello' "$dir/out.dump" 2>/dev/null || fail "headless SIG$sig: no dump of the screen"
  dump_whole "$dir/out.dump" || fail "headless SIG$sig: the dump is not whole"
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
  send "$sig" "$pid" "headless, busy"
  wait "$pid"
  local code=$?
  [ $code -eq "$expected" ] || fail "headless, busy, SIG$sig: exit $code, expected $expected"
  [ $((SECONDS - start)) -le 5 ] || fail "headless, busy, SIG$sig: took $((SECONDS - start)) s to end"
  [ -f "$dir/out.trace" ] || fail "headless, busy, SIG$sig: the trace was not written"
  echo "headless, busy, SIG$sig: exit $code"
}

for row in "${table[@]}"; do
  # shellcheck disable=SC2086
  headless_blocked $row
done
headless_busy TERM 143
headless_busy HUP 129
headless_busy INT 255

# A note of 7.5 s and a long pause. A break is taken at the program's next console call,
# which the pause keeps back: for SIGINT the note sounds over text arriving at 300 baud.
live_file() {
  local sig=$1 file=$2
  if [ "$sig" = INT ]; then
    { printf '\033[MT32L1C\016'; for _ in $(seq 100); do printf 'slow text arriving '; done; } >"$file"
  else
    printf '\033[MT32L1C\016\033[30000Pdone' >"$file"
  fi
}

# During the final encode (the program has ended, its picture is being written) the first
# SIGINT, SIGTERM or SIGHUP ends the process at once with 128 + N, the picture's temporary
# file removed: 300,000 rows on one core take seconds to encode. The signal is sent once
# the temporary file exists, which the encode opens first. Into a hard-linked picture, its
# old content stays under both names. The picture is stretched (4:3) so that it is all
# encoded at the end: an unstretched canvas is mostly written while the program runs.
# One core of those the script may use, so that a caller's taskset is kept.
one_cpu=$(python3 -c 'import os; print(min(os.sched_getaffinity(0)))')
encode_input() {
  yes 'a line of text that scrolls away, with some more words to fill it' 2>/dev/null |
    head -300000 | sed 's/$//' >"$work/encode.ans"
}
headless_encode() {
  local sig=$1 expected=$2 linked=$3 dir="$work/encode-$1-$3"
  mkdir -p "$dir"
  if [ "$linked" = linked ]; then
    printf 'the old picture' >"$dir/out.png"
    ln "$dir/out.png" "$dir/other-name.png"
  fi
  taskset -c "$one_cpu" "$bin" --display=none --canvas=full --aspect=4:3 --png="$dir/out.png" \
    "$work/encode.ans" \
    2>"$dir/err" &
  local pid=$! _
  for _ in $(seq 400); do
    ls "$dir" | grep -q tmp- && break
    sleep 0.05
  done
  ls "$dir" | grep -q tmp- || fail "encode SIG$sig: the picture's temporary file never appeared"
  local start=$SECONDS
  kill -"$sig" "$pid"
  wait "$pid" 2>/dev/null
  local code=$?
  [ $code -eq "$expected" ] || fail "encode SIG$sig: exit $code, expected $expected"
  [ $((SECONDS - start)) -le 2 ] || fail "encode SIG$sig: took $((SECONDS - start)) s to end"
  if [ "$linked" = linked ]; then
    [ "$(ls "$dir" | tr '
' ' ')" = "err other-name.png out.png " ] ||
      fail "encode SIG$sig, hard-linked: left $(ls "$dir")"
    [ "$(cat "$dir/out.png")" = "the old picture" ] && [ "$(cat "$dir/other-name.png")" = "the old picture" ] ||
      fail "encode SIG$sig, hard-linked: the old picture is lost"
  else
    [ -z "$(ls "$dir" | grep -E 'tmp-|out.png')" ] || fail "encode SIG$sig: left $(ls "$dir")"
  fi
  echo "headless, SIG$sig while a picture ($linked) is encoded: exit $code at once, nothing lost or left"
}
if command -v taskset >/dev/null; then
  encode_input
  headless_encode INT 130 plain
  headless_encode TERM 143 plain
  headless_encode HUP 129 plain
  headless_encode TERM 143 linked
fi

terminal_host() {
  local sig=$1 expected=$2 dir="$work/terminal-$1"
  mkdir -p "$dir"
  live_file "$sig" "$dir/in.ans"
  tmux -L "$socket" new-session -d -s "t$sig" -x 100 -y 30 \
    "stty -g > '$dir/before'; sh -c 'echo \$\$ > \"$dir/pid\"; exec \"$bin\" --display=terminal --audio=off --baud=300 --trace=\"$dir/out.trace\" --dump=\"$dir/out.dump\" \"$dir/in.ans\"'; echo \$? > '$dir/code'; stty -g > '$dir/after'; sleep 30"
  wait_for "$dir/pid" || { fail "terminal SIG$sig: the host did not start"; return; }
  sleep 1.5
  local tty
  tty=$(tmux -L "$socket" display -p -t "t$sig" '#{pane_tty}')
  local during
  during=$(stty -F "$tty" -g)
  send "$sig" "$(cat "$dir/pid")" "terminal"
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
  dump_whole "$dir/out.dump" || fail "terminal SIG$sig: the dump is not whole"
  [ -z "$(ls "$dir" | grep tmp-)" ] || fail "terminal SIG$sig: temporary files left: $(ls "$dir")"
  echo "terminal host, SIG$sig: exit $code, modes restored, trace ends: $(tail -1 "$dir/out.trace")"
  tmux -L "$socket" kill-session -t "t$sig" 2>/dev/null
}

if command -v tmux >/dev/null; then
  for row in "${table[@]}"; do
    # shellcheck disable=SC2086
    terminal_host $row
  done
else
  echo "no tmux: the terminal host is not tried"
fi

window_host() {
  local sig=$1 expected=$2 dir="$work/window-$1"
  mkdir -p "$dir"
  live_file "$sig" "$dir/in.ans"
  # SDL's own libraries keep allocations to the end: not this program's leaks.
  DISPLAY=":$display" ASAN_OPTIONS=detect_leaks=0 "$bin" --display=window --audio=off --baud=300 \
    --trace="$dir/out.trace" --dump="$dir/out.dump" "$dir/in.ans" >/dev/null 2>"$dir/err" &
  local pid=$!
  sleep 2
  send "$sig" "$pid" "window"
  local start=$SECONDS
  wait "$pid"
  local code=$?
  [ $code -eq "$expected" ] || fail "window SIG$sig: exit $code, expected $expected: $(cat "$dir/err")"
  [ $((SECONDS - start)) -le 5 ] || fail "window SIG$sig: took $((SECONDS - start)) s to end"
  tail -1 "$dir/out.trace" 2>/dev/null | grep -qE '^[0-9]+ off$' ||
    fail "window SIG$sig: the trace does not end with the speaker off: $(cat "$dir/out.trace" 2>&1)"
  dump_whole "$dir/out.dump" || fail "window SIG$sig: the dump is not whole"
  [ -z "$(ls "$dir" | grep tmp-)" ] || fail "window SIG$sig: temporary files left: $(ls "$dir")"
  echo "window host, SIG$sig: exit $code, trace ends: $(tail -1 "$dir/out.trace" 2>/dev/null)"
}

if command -v Xvfb >/dev/null; then
  # -noreset: a window that opens while the server resets after the last one is dropped.
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
  xvfb=$!
  wait_for "$work/display"
  display=$(cat "$work/display")
  for row in "${table[@]}"; do
    # shellcheck disable=SC2086
    window_host $row
  done
  kill "$xvfb"
  xvfb=
else
  echo "no Xvfb: the window host is not tried"
fi

finish "signals end every run cleanly"
