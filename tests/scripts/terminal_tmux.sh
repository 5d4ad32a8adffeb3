#!/bin/bash
# The terminal display in a real terminal (a detached tmux pane): each file's final screen,
# captured with its colours, matches the headless --dump of the same file cell by cell
# (glyph, foreground, background, blink), in 16 colours and in 24-bit colour, and with iCE
# colours the blink bit as a bright background; the rows that scroll off the screen are in
# the pane's history, in order and in their colours, above the final screen; a terminal
# smaller than 80x25 shows the top-left part; the picture stays with the next output right
# below it, no alternate screen; the cursor stands at the console's while the program runs;
# graphics mode shows a picture in block symbols in the right colours; a BIN file's rows
# go out as text in their colours, cut to the terminal's width; "File Not Found." is
# a plain line; standard output that is no terminal is refused; an 80x50 and a 132-column
# screen match their dumps, the 132-column one cut to 80 columns with its one line; the
# characters of a file in code page 866 or 850 are that code page's.
# Usage: terminal_tmux.sh BINARY SOURCE_DIR. Exit 77 when tmux or perl is missing.
set -u
BIN=$1
SRC=$2
command -v tmux >/dev/null 2>&1 || { echo "tmux is not installed: skipped"; exit 77; }
command -v perl >/dev/null 2>&1 || { echo "perl is not installed: skipped"; exit 77; }

WORK=$(mktemp -d)
# The tmux servers' sockets live in the work directory and go with it.
export TMUX_TMPDIR="$WORK"
# A tmux server of its own for each pane: a server being killed never meets the next pane.
PANES=0
SOCKET="ansiscope-test-$$-0"
# A history long enough for the longest drawing below.
echo "set -g history-limit 50000" >"$WORK/tmux.conf"
tm() { tmux -L "$SOCKET" -f "$WORK/tmux.conf" "$@"; }
new_server() {
  tm kill-server >/dev/null 2>&1
  PANES=$((PANES + 1))
  SOCKET="ansiscope-test-$$-$PANES"
}
cleanup() {
  tm kill-server >/dev/null 2>&1
  rm -rf "$WORK"
}
trap cleanup EXIT
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"

# Reads a capture-pane -e -N text and a dump (of any number of rows, as its size line
# says), from the pane's line SKIP + 1 on (the colours set on the lines above still count);
# prints the first cells that differ. ICE: the blink bit is a bright background.
cat >"$WORK/compare.pl" <<'PERL'
use strict;
use warnings;
my ($pane_path, $dump_path, $columns, $rows, $ice, $skip) = @ARGV;
$skip = 0 unless defined $skip;
open(my $pf, '<:utf8', $pane_path) or die "$pane_path: $!";
open(my $df, '<:utf8', $dump_path) or die "$dump_path: $!";
my @dump = map { chomp; $_ } <$df>;
my ($dump_rows) = $dump[4] =~ /^size \d+ (\d+)$/ or die "$dump_path: no size line";
my @glyphs = @dump[5 .. 4 + $dump_rows];
my @attrs = @dump[5 + $dump_rows .. 4 + 2 * $dump_rows];
# ANSI colour index <-> PC colour number: red and blue trade places.
sub pc { my $i = shift; return (($i & 1) << 2) | ($i & 2) | (($i & 4) >> 2); }
my @palette = qw(000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA
                 555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF);
my %rgb;
$rgb{$palette[$_]} = $_ for 0 .. 15;
my ($fg, $bg, $blink) = (-1, -1, 0);
my $bad = 0;
for my $r (-$skip .. $rows - 1) {
  my $line = <$pf>;
  $line = '' unless defined $line;
  chomp $line;
  my $c = 0;
  while (length $line) {
    if ($line =~ s/^\e\[([0-9;]*)m//) {
      my @p = split /;/, ($1 eq '' ? '0' : $1);
      while (@p) {
        my $n = shift @p;
        if ($n == 0) { ($fg, $bg, $blink) = (-1, -1, 0); }
        elsif ($n == 5) { $blink = 1; }
        elsif ($n == 25) { $blink = 0; }
        elsif ($n >= 30 && $n <= 37) { $fg = pc($n - 30); }
        elsif ($n >= 90 && $n <= 97) { $fg = 8 + pc($n - 90); }
        elsif ($n >= 40 && $n <= 47) { $bg = pc($n - 40); }
        elsif ($n >= 100 && $n <= 107) { $bg = 8 + pc($n - 100); }
        elsif ($n == 39) { $fg = -1; }
        elsif ($n == 49) { $bg = -1; }
        elsif (($n == 38 || $n == 48) && @p && $p[0] == 2) {
          shift @p;
          my $hex = sprintf('%02X%02X%02X', splice(@p, 0, 3));
          my $v = exists $rgb{$hex} ? $rgb{$hex} : -2;
          if ($n == 38) { $fg = $v; } else { $bg = $v; }
        }
        elsif (($n == 38 || $n == 48) && @p && $p[0] == 5) {
          shift @p;
          my $i = shift @p;
          my $v = $i < 8 ? pc($i) : $i < 16 ? 8 + pc($i - 8) : -2;
          if ($n == 38) { $fg = $v; } else { $bg = $v; }
        }
      }
      next;
    }
    if ($line =~ s/^\e\[[0-9;]*[A-Za-z]//) { next; }
    my $ch = substr($line, 0, 1, '');
    if ($r >= 0 && $c < $columns) {
      my $want_ch = substr($glyphs[$r], $c, 1);
      my $attr = hex(substr($attrs[$r], 2 * $c, 2));
      my ($wf, $wb, $wl) = ($attr & 15, ($attr >> 4) & 7, $attr >> 7);
      ($wb, $wl) = ($attr >> 4, 0) if $ice;
      if ($ch ne $want_ch || $fg != $wf || $bg != $wb || $blink != $wl) {
        printf "cell %d,%d: terminal U+%04X fg %d bg %d blink %d, dump U+%04X fg %d bg %d blink %d\n",
          $c + 1, $r + 1, ord($ch), $fg, $bg, $blink, ord($want_ch), $wf, $wb, $wl
          if $bad < 5;
        $bad++;
      }
    }
    $c++;
  }
  if ($r >= 0 && $c < $columns) {
    print "row ", $r + 1, ": only $c cells\n" if $bad < 5;
    $bad++;
  }
}
print "$bad cells differ\n" if $bad;
exit($bad ? 1 : 0);
PERL

# A file with every CP437 glyph that is not a teletype control, in every colour pair,
# blinking and not, drawn over in places after a pause so that later frames only change
# some cells.
make_glyphs_file() {
  perl -e '
    print "\e[2J";
    my $n = 0;
    for my $b (0 .. 255) {
      next if $b == 7 || $b == 8 || $b == 10 || $b == 13 || $b == 26 || $b == 27;
      my $fg = $n % 16;
      my $bg = int($n / 16) % 8;
      my $bold = $fg >= 8 ? "1;" : "";
      my @map = (0, 4, 2, 6, 1, 5, 3, 7);  # PC colour to the file colour digits
      my $blink = ($n % 7 == 0) ? "5;" : "";
      printf "\e[0;%s%s%d;%dm%c", $bold, $blink, 30 + $map[$fg % 8], 40 + $map[$bg], $b;
      $n++;
    }
    print "\e[0m\e[12;1H";
    for my $i (0 .. 30) { print "\e[", 12 + $i % 10, ";", 1 + 2 * $i, "H\e[1;3", $i % 8, "m#"; print "\e[20P" if $i % 5 == 0; }
    print "\e[5;70H\e[1;33;44mEND\e[0m\e[24;10H";
  ' >"$WORK/glyphs.ans"
}
make_glyphs_file

# Runs FILE in a fresh pane of COLUMNS x ROWS with COLORTERM set to CT (empty: unset) and
# the options in $OPTIONS; leaves the pane's capture (LINES lines from FIRST_ROW, a
# negative one in the history) in $WORK/pane.txt and its standard
# error in $WORK/err.txt. The command's exit code and a marker line come right after the
# program's output.
show_in_pane() {
  local file=$1 columns=$2 rows=$3 ct=$4 first_row=${5:-0} lines=${6:-$3}
  new_server
  local env_ct="-u COLORTERM"
  [ -n "$ct" ] && env_ct="COLORTERM=$ct"
  rm -f "$WORK/done"
  # With live sound asked for, standard error stays on the terminal: whatever the sound
  # libraries say about missing devices must not land in the picture.
  local run="--audio=off ${OPTIONS:-} \"$file\" 2>\"$WORK/err.txt\""
  [ "${AUDIO:-off}" = auto ] && run="${OPTIONS:-} \"$file\""
  tm new-session -d -s show -x "$columns" -y "$rows" \
    "env $env_ct LC_ALL=C.UTF-8 sh -c '\"$BIN\" --display=terminal $run; echo \"DONE:\$?\"; touch \"$WORK/done\"; sleep 600'"
  for _ in $(seq 1 600); do
    [ -e "$WORK/done" ] && break
    sleep 0.05
  done
  [ -e "$WORK/done" ] || { fail "$file did not end in the pane"; return 1; }
  tm capture-pane -p -e -N -t show -S "$first_row" -E $((first_row + lines - 1)) >"$WORK/pane.txt"
  tm capture-pane -p -t show -S "$first_row" -E $((first_row + lines - 1)) >"$WORK/plain.txt"
  CURSOR=$(tm display-message -p -t show '#{cursor_flag} #{cursor_x} #{cursor_y} #{alternate_on}')
}

compare_file() {
  local file=$1 ct=$2
  local name
  name=$(basename "$file")
  "$BIN" --display=none --dump="$WORK/want.dump" "$file" >/dev/null 2>&1 || {
    fail "headless run of $name"
    return
  }
  show_in_pane "$file" 80 30 "$ct" || return
  local ice=0
  [[ " ${OPTIONS:-} " == *" --ice=on "* ]] && ice=1
  # The screen is the 25 rows right above the line after the program's output; the rows
  # that scrolled off its top (a few here) stand above it.
  local marker_row
  marker_row=$(grep -n -m1 -x 'DONE:0' "$WORK/plain.txt" | cut -d: -f1)
  if [ -z "$marker_row" ] || [ "$marker_row" -lt 26 ]; then
    fail "$name: no exit marker below 25 rows: '$(grep DONE "$WORK/plain.txt")'"
    return
  fi
  if ! perl "$WORK/compare.pl" "$WORK/pane.txt" "$WORK/want.dump" 80 25 $ice $((marker_row - 26)) \
    >"$WORK/diff.txt"; then
    fail "$name (COLORTERM=${ct:-unset} ${OPTIONS:-}) differs from its dump:"
    cat "$WORK/diff.txt"
  fi
  # The cursor shown on the line below the marker.
  [ "$CURSOR" = "1 0 $marker_row 0" ] || fail "$name: cursor flag, x, y, alternate screen: $CURSOR"
}

FILES=("$WORK/glyphs.ans" "$SRC/examples/colours.ans" "$SRC/examples/animation.ans")
for f in "$SRC"/tests/fixtures/text/*.ans; do FILES+=("$f"); done
for f in "${FILES[@]}"; do compare_file "$f" ""; done
for f in "$WORK/glyphs.ans" "$SRC/examples/colours.ans"; do compare_file "$f" truecolor; done
AUDIO=auto compare_file "$SRC/examples/colours.ans" ""
# iCE colours: glyphs.ans has blinking cells on every background.
OPTIONS=--ice=on compare_file "$WORK/glyphs.ans" ""
grep -q $'\e\[[0-9;]*10[0-7]' "$WORK/pane.txt" || fail "--ice=on: no SGR 100-107 in the pane"
OPTIONS=--ice=on compare_file "$WORK/glyphs.ans" truecolor

# The whole drawing in the pane's history: 72 rows of every kind (text in colour pairs,
# blinking, CP437 glyphs, rows the full 80 columns wide that wrap by themselves), the
# user's line above them and the exit marker below. The rows as the program has them: the
# --dump of the file cut after rows 24, 48 and 72 shows rows 1-24, 25-48 and 49-72 (and the
# screen's last row); each cut's --png is the --canvas=full picture's same rows, pixel for
# pixel.
perl -e '
  my @map = (0, 4, 2, 6, 1, 5, 3, 7);
  open(my $whole, ">", "$ARGV[0]/tall.ans") or die;
  my $text = "\e[0m\e[2J";
  for my $i (1 .. 72) {
    my ($fg, $bg) = ($i % 16, int($i / 2) % 8);
    my $line = sprintf("\e[0;%s%s3%d;4%dmrow %02d ", $fg >= 8 ? "1;" : "", $i % 7 == 0 ? "5;" : "",
      $map[$fg % 8], $map[$bg], $i);
    my $cells = 7 + ($i * 7) % 60;
    $cells = 80 if $i % 9 == 4;
    for my $c (7 .. $cells - 1) { $line .= chr(0xB0 + ($i + $c) % 48); }
    $line .= "\e[0m";
    $line .= "\r\n" if $cells < 80;
    $text .= $line;
    if ($i % 24 == 0) {
      open(my $cut, ">", "$ARGV[0]/tall_$i.ans") or die;
      print $cut $text;
    }
  }
  print $whole $text;
' "$WORK"
"$BIN" --display=none --canvas=full --png="$WORK/tall_canvas.png" "$WORK/tall.ans" >/dev/null 2>&1
{
  printf 'ansiscope-dump 1\ndisplay text\ncursor 1 25\nattribute 07\nsize 80 73\n'
  for part in glyphs attributes; do
    for n in 24 48 72; do
      "$BIN" --display=none --dump="$WORK/cut.dump" --png="$WORK/cut_$n.png" "$WORK/tall_$n.ans" \
        >/dev/null 2>&1
      last=29
      [ $n = 72 ] && last=30
      [ $part = attributes ] && last=$((last + 25))
      sed -n "$((last - 23 - (n == 72 ? 1 : 0))),${last}p" "$WORK/cut.dump"
    done
  done
} >"$WORK/tall.dump"
if [ -x /usr/bin/convert ] && command -v compare >/dev/null; then
  for n in 24 48 72; do
    /usr/bin/convert "$WORK/tall_canvas.png" -crop "640x384+0+$((16 * (n - 24)))" +repage \
      "$WORK/canvas_rows.png"
    /usr/bin/convert "$WORK/cut_$n.png" -crop 640x384+0+0 +repage "$WORK/cut_rows.png"
    differ=$(compare -metric AE "$WORK/canvas_rows.png" "$WORK/cut_rows.png" null: 2>&1 | cut -d' ' -f1)
    [ "$differ" = 0 ] || fail "the reference's rows $((n - 23))-$n differ from the canvas ($differ pixels)"
  done
else
  echo "note: ImageMagick is missing: the reference is not compared with the canvas picture"
fi
new_server
rm -f "$WORK/done"
tm new-session -d -s show -x 80 -y 40 \
  "sh -c 'echo kept above; \"$BIN\" --display=terminal --audio=off --canvas=full --png=\"$WORK/tall_terminal.png\" \"$WORK/tall.ans\"; echo \"DONE:\$?\"; touch \"$WORK/done\"; sleep 600'"
for _ in $(seq 1 200); do [ -e "$WORK/done" ] && break; sleep 0.05; done
tm capture-pane -p -e -N -t show -S - -E - >"$WORK/history.txt"
tm capture-pane -p -t show -S - -E - >"$WORK/history_plain.txt"
before=$failures
perl "$WORK/compare.pl" "$WORK/history.txt" "$WORK/tall.dump" 80 73 0 1 >"$WORK/diff.txt" ||
  { fail "the history differs from the drawing's rows:"; cat "$WORK/diff.txt"; }
[ "$(sed -n 1p "$WORK/history_plain.txt")" = "kept above" ] ||
  fail "history: the line above is '$(sed -n 1p "$WORK/history_plain.txt")'"
[ "$(sed -n 75p "$WORK/history_plain.txt")" = "DONE:0" ] ||
  fail "history: line 75 is '$(sed -n 75p "$WORK/history_plain.txt")', not the exit marker"
# The canvas picture asked for at the same time still gets every row.
cmp -s "$WORK/tall_terminal.png" "$WORK/tall_canvas.png" ||
  fail "history: the terminal's --canvas=full picture differs from the headless one"
[ "$failures" = "$before" ] &&
  echo "history: the 72 rows and the screen's last row, cell by cell, between the lines around them"

# A drawing of 20000 rows, far faster than any terminal takes it: the program waits for
# the terminal, and every row reaches the history once, in order.
perl -e 'for my $i (1 .. 20000) { printf "\e[%dmline %05d\r\n", 31 + $i % 7, $i; }' >"$WORK/long.ans"
new_server
rm -f "$WORK/done"
tm new-session -d -s show -x 80 -y 30 \
  "sh -c '\"$BIN\" --display=terminal --audio=off \"$WORK/long.ans\"; echo \"DONE:\$?\"; touch \"$WORK/done\"; sleep 600'"
for _ in $(seq 1 1200); do [ -e "$WORK/done" ] && break; sleep 0.05; done
tm capture-pane -p -t show -S - -E - >"$WORK/long.txt"
awk '/^line / { if ($2 + 0 != ++n) { print "line " n ": " $0; exit 1 } } END { if (n != 20000) { print n " lines"; exit 1 } }' \
  "$WORK/long.txt" >"$WORK/diff.txt" || { fail "20000 rows:"; cat "$WORK/diff.txt"; }
grep -qx 'DONE:0' "$WORK/long.txt" || fail "20000 rows: no exit marker"

# A 60x20 terminal: the top-left 60x20, and one line on standard error saying so. The
# line feed below the screen and the marker line scroll its top two rows into the history.
"$BIN" --display=none --dump="$WORK/want.dump" "$WORK/glyphs.ans" >/dev/null 2>&1
if show_in_pane "$WORK/glyphs.ans" 60 20 "" -2; then
  perl "$WORK/compare.pl" "$WORK/pane.txt" "$WORK/want.dump" 60 20 >"$WORK/diff.txt" ||
    { fail "60x20 terminal:"; cat "$WORK/diff.txt"; }
  [ "$(grep -c 'top-left 60x20' "$WORK/err.txt")" = 1 ] ||
    fail "60x20 terminal: standard error says '$(cat "$WORK/err.txt")'"
fi

# Other text modes: an 80x50 screen (its SAUCE font IBM VGA50) in an 80x52 terminal, and a
# 132-column one in a terminal of 140 columns, cell by cell as their dumps; in 80 columns
# the 132-column screen shows its left 80, with the one line saying so.
perl -e '
  my $record = "SAUCE00" . (" " x 83) . pack("V", 0) . pack("CC", 1, 1) . pack("vvvv", $ARGV[1], 0, 0, 0)
    . pack("CC", 0, 0) . substr($ARGV[2] . ("\0" x 22), 0, 22);
  open(my $f, ">", $ARGV[0]) or die;
  print $f "\e[0m\e[2J";
  for my $r (1 .. $ARGV[3]) {
    printf $f "\e[%d;1H\e[1;3%dm%03d %s", $r, $r % 7 + 1, $r, "x" x ($r % 60);
    printf $f "\e[%d;%dH\e[0;4%dm#", $r, $ARGV[1], $r % 7 if $r < $ARGV[3];
  }
  print $f "\e[0m\e[2;1H\x1a", $record;
' "$WORK/vga50.ans" 80 "IBM VGA50" 50
perl -e '
  my $record = "SAUCE00" . (" " x 83) . pack("V", 0) . pack("CC", 1, 1) . pack("vvvv", 132, 0, 0, 0)
    . pack("CC", 0, 0) . ("\0" x 22);
  open(my $f, ">", $ARGV[0]) or die;
  print $f "\e[0m\e[2J";
  for my $r (1 .. 25) {
    printf $f "\e[%d;1H\e[1;3%dm%03d %s", $r, $r % 7 + 1, $r, "y" x (2 * $r + 50);
    printf $f "\e[%d;132H\e[0;4%dm#", $r, $r % 7 if $r < 25;
  }
  print $f "\e[0m\e[2;1H\x1a", $record;
' "$WORK/wide.ans"
for mode in "vga50 80 50 80 52" "wide 132 25 140 30"; do
  read -r name columns rows pane_columns pane_rows <<<"$mode"
  "$BIN" --display=none --dump="$WORK/want.dump" "$WORK/$name.ans" >/dev/null 2>&1
  grep -qx "size $columns $rows" "$WORK/want.dump" || fail "$name: the dump's size is not $columns $rows"
  if show_in_pane "$WORK/$name.ans" "$pane_columns" "$pane_rows" ""; then
    perl "$WORK/compare.pl" "$WORK/pane.txt" "$WORK/want.dump" "$columns" "$rows" >"$WORK/diff.txt" ||
      { fail "$name in a ${pane_columns}x$pane_rows terminal:"; cat "$WORK/diff.txt"; }
    [ "$(sed -n "$((rows + 1))p" "$WORK/plain.txt")" = "DONE:0" ] ||
      fail "$name: line $((rows + 1)) is not the marker"
    [ -s "$WORK/err.txt" ] && fail "$name: standard error says '$(cat "$WORK/err.txt")'"
  fi
done
if show_in_pane "$WORK/wide.ans" 80 30 ""; then
  perl "$WORK/compare.pl" "$WORK/pane.txt" "$WORK/want.dump" 80 25 >"$WORK/diff.txt" ||
    { fail "wide in an 80x30 terminal:"; cat "$WORK/diff.txt"; }
  [ "$(grep -c 'top-left 80x25 of the 132x25 screen' "$WORK/err.txt")" = 1 ] ||
    fail "wide in 80 columns: standard error says '$(cat "$WORK/err.txt")'"
fi

# Code pages: characters 80h-FFh, 32 a row, go out as the Unicode of the code page's
# glyphs: SAUCE's font IBM VGA 866, --codepage=850 over SAUCE, and a code page without
# glyphs (860), shown in CP437's, as CP437's text.
perl -e '
  my $record = "SAUCE00" . (" " x 83) . pack("V", 0) . pack("CC", 1, 1) . pack("vvvv", 80, 0, 0, 0)
    . pack("CC", 0, 0) . substr($ARGV[1] . ("\0" x 22), 0, 22);
  open(my $f, ">", $ARGV[0]) or die;
  print $f "\e[0m\e[2J";
  printf $f "\e[%d;1H%s", $_ + 1, join("", map { chr } 0x80 + 32 * $_ .. 0x9F + 32 * $_) for 0 .. 3;
  print $f "\e[6;1H\x1a", $record;
' "$WORK/cp866.ans" "IBM VGA 866"
for case in "866 " "850 --codepage=850" "437 --codepage=860"; do
  read -r page options <<<"$case"
  python3 -c 'import sys
for r in range(4): print(bytes(range(0x80 + 32 * r, 0xA0 + 32 * r)).decode("cp" + sys.argv[1]).rstrip(" "))' \
    "$page" >"$WORK/want.txt"
  if OPTIONS=$options show_in_pane "$WORK/cp866.ans" 80 30 ""; then
    head -4 "$WORK/plain.txt" | sed 's/ *$//' >"$WORK/got.txt"
    cmp -s "$WORK/got.txt" "$WORK/want.txt" ||
      fail "code page $page ${options:-(SAUCE)}: the pane shows $(head -c 300 "$WORK/got.txt"), not $(head -c 300 "$WORK/want.txt")"
  fi
done

# Graphics mode: a picture of block symbols in the screen's rows, the marker right below.
if show_in_pane "$SRC/examples/graphics.ans" 80 30 ""; then
  blocks=$(head -25 "$WORK/plain.txt" | perl -CS -ne '$n += () = /[\x{2580}-\x{259F}]/g; END { print $n + 0 }')
  [ "$blocks" -ge 200 ] || fail "graphics: only $blocks block symbols in the picture"
  [ "$(sed -n 26p "$WORK/plain.txt")" = "DONE:0" ] || fail "graphics: line 26 is not the marker"
  [ "$CURSOR" = "1 0 26 0" ] || fail "graphics: cursor flag, x, y, alternate screen: $CURSOR"
fi

# Graphics colours: a red left half and a yellow right half reach every row of the picture
# as the ANSI colours red and bright yellow (24-bit: their exact RGB), blue nowhere; the
# text screen drawn before it shows nowhere beside the narrower picture.
{
  for _ in $(seq 1 24); do printf 'X%.0s' $(seq 1 80); done
  printf '\033[200P\033[G4m\033[G0;0;639;479;0;0B\033[G14m\033[G320;0;639;479;0;0B'
} >"$WORK/halves.ans"
for ct in "" truecolor; do
  red='\[41m' yellow='\[103m' blue='\[44m'
  [ -n "$ct" ] && red='48;2;170;0;0m' yellow='48;2;255;255;85m' blue='48;2;0;0;170m'
  if show_in_pane "$WORK/halves.ans" 80 30 "$ct"; then
    rows=$(head -25 "$WORK/pane.txt" | grep -c -e "$red.*$yellow")
    [ "$rows" = 25 ] || fail "graphics colours (COLORTERM=${ct:-unset}): $rows rows red then yellow"
    grep -q -e "$blue" "$WORK/pane.txt" && fail "graphics colours (COLORTERM=${ct:-unset}): blue"
    grep -q X "$WORK/plain.txt" && fail "graphics (COLORTERM=${ct:-unset}): text left beside the picture"
  fi
done

# While the program runs, the terminal's cursor stands where the console's is.
printf '\033[5;10Hx\033[2000P' >"$WORK/cursor.ans"
new_server
tm new-session -d -s show -x 80 -y 30 "sh -c '\"$BIN\" --display=terminal --audio=off \"$WORK/cursor.ans\"; sleep 600'"
cursor=""
for _ in $(seq 1 100); do
  if tm capture-pane -p -t show | grep -q '^         x'; then
    cursor=$(tm display-message -p -t show '#{cursor_x} #{cursor_y}')
    break
  fi
  sleep 0.05
done
[ "$cursor" = "10 4" ] || fail "cursor during a pause at '$cursor', not at column 11 of row 5"

# A file that is not there: one plain line at the cursor, what was above it kept, and the
# host's line naming the file and the reason.
new_server
rm -f "$WORK/done"
tm new-session -d -s show -x 80 -y 30 \
  "sh -c 'echo kept above; \"$BIN\" --display=terminal --audio=off \"$WORK/missing.ans\"; echo \"DONE:\$?\"; touch \"$WORK/done\"; sleep 600'"
for _ in $(seq 1 100); do [ -e "$WORK/done" ] && break; sleep 0.05; done
tm capture-pane -p -e -J -t show -S 0 -E 6 | sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' >"$WORK/pane.txt"
printf 'kept above\nFile Not Found.\nansiscope: %s: No such file or directory\nDONE:0\n' \
  "$WORK/missing.ans" | cmp -s - "$WORK/pane.txt" ||
  { fail "missing file:"; cat -v "$WORK/pane.txt"; }

# Several files, shown in turn: between two, Enter goes on and q ends the rest.
new_server
rm -f "$WORK/done"
printf 'first file\r\n' >"$WORK/one.ans"
printf 'second file\r\n' >"$WORK/two.ans"
printf 'third file\r\n' >"$WORK/three.ans"
tm new-session -d -s show -x 100 -y 40 \
  "sh -c '\"$BIN\" --display=terminal --audio=off \"$WORK/one.ans\" \"$WORK/two.ans\" \"$WORK/three.ans\" 2>\"$WORK/several.err\"; echo \"DONE:\$?\"; touch \"$WORK/done\"; sleep 600'"
wait_for_text() {
  for _ in $(seq 1 100); do
    tm capture-pane -p -t show | grep -q "$1" && return 0
    sleep 0.05
  done
  return 1
}
wait_for_text 'Enter or Space: next file' || fail "several files: no question after the first"
tm send-keys -t show Enter
wait_for_text 'second file' || fail "several files: Enter did not go on to the second"
sleep 0.2
tm send-keys -t show q
for _ in $(seq 1 100); do [ -e "$WORK/done" ] && break; sleep 0.05; done
tm capture-pane -p -t show >"$WORK/pane.txt"
grep -q 'DONE:1' "$WORK/pane.txt" || fail "several files ended by q: $(grep DONE "$WORK/pane.txt")"
grep -q 'third file' "$WORK/pane.txt" && fail "several files: q did not end the rest"
grep -qx 'ansiscope: 3 files: 2 shown, 1 not run' "$WORK/several.err" ||
  fail "several files: standard error says '$(cat "$WORK/several.err")'"

# A BIN file (160 columns, no SAUCE) in a terminal 100 columns wide: its 40 rows as text
# in their colours, cut to the terminal's width and said so once, the top rows in the
# pane's history. The expected cells are written as a dump of 100x40 for compare.pl.
perl -e '
  my @glyphs = ("A" .. "Z", "\xDB", "\xB1");
  for my $r (0 .. 39) {
    for my $c (0 .. 159) {
      my $g = $glyphs[($r + $c) % @glyphs];
      my $attr = (($r * 3 + $c) % 15 + 1) | ((($r + $c / 9) % 8) << 4);
      $attr |= 0x80 if ($r + $c) % 11 == 0;
      print $g, chr($attr);
    }
  }' >"$WORK/wide.bin"
perl -e '
  binmode STDOUT, ":utf8";
  my @glyphs = (map({ $_ } "A" .. "Z"), "\x{2588}", "\x{2592}");
  print "ansiscope-dump 1\ndisplay text\ncursor 1 1\nattribute 07\nsize 100 40\n";
  for my $r (0 .. 39) { print join("", map { $glyphs[($r + $_) % @glyphs] } 0 .. 99), "\n"; }
  for my $r (0 .. 39) {
    print join("", map {
      my $attr = (($r * 3 + $_) % 15 + 1) | ((($r + $_ / 9) % 8) << 4);
      $attr |= 0x80 if ($r + $_) % 11 == 0;
      sprintf("%02X", $attr) } 0 .. 99), "\n";
  }' >"$WORK/wide.dump"
show_in_pane "$WORK/wide.bin" 100 30 "" -50 80
marker_row=$(grep -n -m1 -x 'DONE:0' "$WORK/plain.txt" | cut -d: -f1)
if [ -z "$marker_row" ] || [ "$marker_row" -lt 41 ]; then
  fail "wide.bin: no exit marker below its 40 rows: '$(grep DONE "$WORK/plain.txt")'"
elif ! perl "$WORK/compare.pl" "$WORK/pane.txt" "$WORK/wide.dump" 100 40 0 $((marker_row - 41)) \
  >"$WORK/diff.txt"; then
  fail "wide.bin in the terminal differs from its cells:"
  cat "$WORK/diff.txt"
fi
grep -qx "ansiscope: the terminal is 100 columns wide; it shows the left 100 of the picture's 160" \
  "$WORK/err.txt" || fail "wide.bin: standard error says '$(cat "$WORK/err.txt")'"

# An ANSiMation (by its SAUCE) is paced at 14400 bits a second: its 400 KB would take some
# 4.6 minutes. + and - change the pace and End takes it to the end at once, the final
# screen the last one drawn.
perl -e 'for my $i (0 .. 199) { print "\e[H", chr(65 + $i % 26) x 1997 }
  print "\x1aSAUCE00", " " x 75, "20240101", pack("V", 0), chr(1), chr(2),
    pack("v4", 80, 25, 0, 0), chr(0), chr(0), "\0" x 22;' >"$WORK/anim.ans"
new_server
rm -f "$WORK/done"
tm new-session -d -s show -x 80 -y 30 \
  "sh -c '\"$BIN\" --display=terminal --audio=off \"$WORK/anim.ans\"; echo \"DONE:\$?\"; touch \"$WORK/done\"; sleep 600'"
sleep 1
tm send-keys -t show + -
sleep 0.5
[ -e "$WORK/done" ] && fail "the ANSiMation ended within 1.5 s: it was not paced"
tm send-keys -t show End
for _ in $(seq 1 200); do [ -e "$WORK/done" ] && break; sleep 0.05; done
if [ -e "$WORK/done" ]; then
  tm capture-pane -p -t show >"$WORK/pane.txt"
  grep -q 'DONE:0' "$WORK/pane.txt" || fail "the paced ANSiMation: $(grep DONE "$WORK/pane.txt")"
  grep -q "^R\{80\}$" "$WORK/pane.txt" || fail "the paced ANSiMation after End: not its last screen"
else
  fail "the paced ANSiMation: End did not take it to its end within 10 s"
fi

# Standard output that is not a terminal: refused before the program starts.
out=$("$BIN" --display=terminal --audio=off "$SRC/examples/colours.ans" 2>"$WORK/err.txt" </dev/null)
code=$?
[ "$code" = 64 ] || fail "--display=terminal into a pipe: exit $code, not 64"
[ -z "$out" ] || fail "--display=terminal into a pipe wrote to it: $(printf '%s' "$out" | cat -v | head -c 200)"
grep -q 'needs standard output to be a terminal' "$WORK/err.txt" ||
  fail "--display=terminal into a pipe: standard error says '$(cat "$WORK/err.txt")'"

finish "all terminal displays match their dumps"
