#!/bin/bash
# The keyboard of the terminal display and the terminal's restoration, in a real terminal
# (a detached tmux pane): an arrow key during a music wait is no Escape and the wait goes
# on, Escape cuts it short; Ctrl-C during a long pause ends the program with 255; SIGTERM
# and SIGHUP end it with 128 + the signal, a crash by its signal; a run-time error's
# report line comes below the screen. After each, the pane's modes (stty -a) are as before
# and its cursor is shown.
# Usage: terminal_restore.sh BINARY SOURCE_DIR. Exit 77 when tmux is missing.
set -u
BIN=$1
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }

WORK=$(mktemp -d)
# The tmux servers' sockets live in the work directory and go with it.
export TMUX_TMPDIR="$WORK"
PANES=0
SOCKET="ansiscope-keys-$$-0"
tm() { tmux -L "$SOCKET" -f /dev/null "$@"; }
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"

# Four whole notes at tempo 60 (16 s), then a capture that waits for them, then text.
printf '\033[MT60L1CCCC\016\033[M\016after music' >"$WORK/music.ans"
printf 'before\033[10000Pafter pause' >"$WORK/pause.ans"

# Starts FILE in a fresh pane; the pane's shell records stty -a before and after the run,
# the program's pid and exit code, and the moment it ended.
start_pane() {
  local file=$1
  tm kill-server >/dev/null 2>&1
  PANES=$((PANES + 1))
  SOCKET="ansiscope-keys-$$-$PANES"
  rm -f "$WORK"/{before,after,pid,code,done}
  tm new-session -d -s keys -x 80 -y 30 \
    "sh -c 'stty -a >\"$WORK/before\"; sh -c \"echo \\\$\\\$ >$WORK/pid; exec $BIN --display=terminal --audio=off $file\"; echo \$? >\"$WORK/code\"; stty -a >\"$WORK/after\"; touch \"$WORK/done\"; sleep 600'"
  # Until the program has taken the terminal: raw mode on the pane's tty.
  local tty
  tty=$(tm display-message -p -t keys '#{pane_tty}')
  for _ in $(seq 1 200); do
    [ -e "$WORK/done" ] && break  # ended already
    [ -s "$WORK/pid" ] && stty -F "$tty" -a 2>/dev/null | grep -q -- '-icanon' && break
    sleep 0.05
  done
  sleep 0.2
}

# Waits up to SECONDS for the run to end; then checks its exit code and the terminal.
expect_end() {
  local what=$1 want_code=$2 seconds=$3
  for _ in $(seq 1 $((seconds * 20))); do
    [ -e "$WORK/done" ] && break
    sleep 0.05
  done
  if [ ! -e "$WORK/done" ]; then
    fail "$what: still running after ${seconds}s"
    return 1
  fi
  local code
  code=$(cat "$WORK/code")
  [ "$want_code" = any ] || [ "$code" = "$want_code" ] || fail "$what: exit code $code, not $want_code"
  cmp -s "$WORK/before" "$WORK/after" ||
    { fail "$what: terminal modes not restored:"; diff "$WORK/before" "$WORK/after"; }
  local flags
  flags=$(tm display-message -p -t keys '#{cursor_flag} #{alternate_on}')
  [ "$flags" = "1 0" ] || fail "$what: cursor flag and alternate screen: $flags"
  tm capture-pane -p -t keys -S 0 -E 29 >"$WORK/screen"
}

# Escape during a music wait; an arrow key before it does not end the wait.
start_pane "$WORK/music.ans"
tm send-keys -t keys Up
sleep 1
[ -e "$WORK/done" ] && fail "the Up arrow ended the music wait"
tm send-keys -t keys Escape
if expect_end "Escape in a music wait" 0 5; then
  grep -q '^after music' "$WORK/screen" || fail "Escape: screen is $(head -3 "$WORK/screen")"
fi

# Ctrl-C during a pause of 10 s: the break is taken after the next write, once the pause
# is over; a second Ctrl-C while the first is pending ends the program at once.
for presses in 1 2; do
  start_pane "$WORK/pause.ans"
  tm send-keys -t keys C-c
  [ "$presses" = 2 ] && tm send-keys -t keys C-c
  limit=13 shown='beforea^C'
  [ "$presses" = 2 ] && limit=3 shown='before^C'
  if expect_end "Ctrl-C x$presses in a pause" 255 "$limit"; then
    grep -qxF "$shown" "$WORK/screen" || fail "Ctrl-C x$presses: screen is $(head -3 "$WORK/screen")"
  fi
done

# SIGTERM and SIGHUP during the pause: the program ends through its exit chain, the
# process with 128 + the signal, the terminal given back.
for sig in TERM HUP; do
  start_pane "$WORK/pause.ans"
  kill -"$sig" "$(cat "$WORK/pid")"
  expect_end "SIG$sig in a pause" $((128 + $(kill -l "$sig"))) 5
done

# SIGTSTP during the pause: the terminal is given back while the process is stopped (the
# pane's modes as before the run), taken again when it is brought back (a job-control
# shell's fg: the terminal handed to its group, SIGCONT), the run then going on to its end
# and the terminal given back once more. The shell is a few lines of perl, which leaves
# the terminal's modes alone.
cat >"$WORK/jobshell.pl" <<'PERL'
use strict;
use warnings;
use POSIX qw(setpgid tcsetpgrp getpgrp WUNTRACED WIFSTOPPED WIFEXITED WEXITSTATUS WTERMSIG);
my ($pid_file, $code_file, @command) = @ARGV;
$SIG{TTOU} = 'IGNORE';
my $pid = fork();
if ($pid == 0) {
  setpgid(0, 0);
  exec @command or exit 127;
}
setpgid($pid, $pid);
tcsetpgrp(0, $pid);
open(my $out, '>', $pid_file) or die; print $out "$pid\n"; close $out;
for (;;) {
  waitpid($pid, WUNTRACED) == $pid or die "waitpid: $!";
  my $status = ${^CHILD_ERROR_NATIVE};
  if (WIFSTOPPED($status)) {
    tcsetpgrp(0, getpgrp());
    open(my $stopped, '>', "$pid_file.stopped") or die; close $stopped;
    sleep 0.05 until -e "$pid_file.fg";
    unlink "$pid_file.fg", "$pid_file.stopped";
    tcsetpgrp(0, $pid);
    kill 'CONT', $pid;
    next;
  }
  open(my $code, '>', $code_file) or die;
  print $code (WIFEXITED($status) ? WEXITSTATUS($status) : 128 + WTERMSIG($status)), "\n";
  close $code;
  exit 0;
}
PERL
tm kill-server >/dev/null 2>&1
PANES=$((PANES + 1))
SOCKET="ansiscope-keys-$$-$PANES"
rm -f "$WORK"/{before,after,pid,code,done}
tm new-session -d -s keys -x 80 -y 30 \
  "sh -c 'stty -a >\"$WORK/before\"; perl -MTime::HiRes=sleep \"$WORK/jobshell.pl\" \"$WORK/pid\" \"$WORK/code\" $BIN --display=terminal --audio=off $WORK/pause.ans; stty -a >\"$WORK/after\"; touch \"$WORK/done\"; sleep 600'"
tty=$(tm display-message -p -t keys '#{pane_tty}')
for _ in $(seq 1 200); do
  [ -s "$WORK/pid" ] && stty -F "$tty" -a 2>/dev/null | grep -q -- '-icanon' && break
  sleep 0.05
done
sleep 0.2
kill -TSTP "$(cat "$WORK/pid")"
for _ in $(seq 1 100); do
  [ -e "$WORK/pid.stopped" ] && break
  sleep 0.05
done
if [ ! -e "$WORK/pid.stopped" ]; then
  fail "SIGTSTP: the process did not stop (state $(ps -o stat= -p "$(cat "$WORK/pid")"))"
else
  stty -F "$tty" -a >"$WORK/during"
  cmp -s "$WORK/before" "$WORK/during" ||
    { fail "SIGTSTP: the terminal is not given back while stopped:"; diff "$WORK/before" "$WORK/during"; }
  touch "$WORK/pid.fg"
  retaken=
  for _ in $(seq 1 100); do
    stty -F "$tty" -a 2>/dev/null | grep -q -- '-icanon' && retaken=1 && break
    sleep 0.05
  done
  [ -n "$retaken" ] || fail "fg: the terminal was not taken again"
  if expect_end "SIGTSTP, then fg, in a pause" 0 15; then
    grep -q '^beforeafter pause' "$WORK/screen" || fail "fg: screen is $(head -3 "$WORK/screen")"
  fi
fi

# A run-time error (a read of the shown file fails): the report line right below the
# screen, the error's exit code.
start_pane /proc/self/mem
if expect_end "a run-time error" 154 5; then
  [ "$(sed -n 26p "$WORK/screen")" = "Runtime error 154 at 0000:0128." ] ||
    fail "run-time error: line 26 is '$(sed -n 26p "$WORK/screen")'"
fi

# A crash (SIGSEGV sent from outside): the terminal is given back before the process dies
# the way it would have died anyway (a sanitizer build reports it first).
start_pane "$WORK/pause.ans"
kill -SEGV "$(cat "$WORK/pid")"
if expect_end "SIGSEGV in a pause" any 5; then
  [ "$(cat "$WORK/code")" != 0 ] || fail "SIGSEGV: exit code 0"
fi

finish "keys and restoration in the terminal display hold"
