#!/usr/bin/env bash
# The exact picture in terminals that show images. On a pseudo-terminal that answers as a
# sixel terminal or as kitty (tests/scripts/lib/pty_term.py), the bands ansiscope sends,
# decoded (sixel2png for sixels, the kitty payload here, iTerm2's PNGs by ImageMagick) and
# put where they were drawn,
# give the final picture of --png with the same cells, scaled by the whole factor that fits;
# a terminal that answers nothing gets text within the timeout; one that answers without
# images gets text at once; --terminal-pixels=off asks nothing; inside tmux nothing is
# passed through unless named. Then for real: xterm -ti vt340 under Xvfb, photographed,
# shows the --png picture where it is drawn, at 1x and 2x, text and graphics. Art files
# (XBin's own palette and font, Tundra's thousands of 24-bit colours) likewise, written
# down the terminal a screenful at a time: their colours compared as the sixel's
# percentages come back in sixel2png and in xterm (tests/scripts/lib/sixel_levels.py).
# Usage: terminal_pixels.sh BINARY SOURCE_DIR. Skipped (77) without python3, ImageMagick or
# sixel2png; the xterm part without xterm or Xvfb.
set -u
BIN=$1
SRC=$2
PTY="$SRC/tests/scripts/lib/pty_term.py"
STREAM="$SRC/tests/scripts/lib/pixel_stream.py"
for tool in python3 convert compare sixel2png; do
  command -v $tool >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done
WORK=$(mktemp -d)
xvfb_pid=
xterm_pid=
KEEP=0  # 1: a failure's files stay for a look
cleanup() {
  [ -n "$xterm_pid" ] && kill "$xterm_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  [ $KEEP = 1 ] || rm -rf "$WORK"
}
trap cleanup EXIT
FAILURES=0
fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}
export TERM=xterm-256color
unset TMUX DISPLAY WAYLAND_DISPLAY TERM_PROGRAM

# The 16 colours, for putting a photograph's colours back on the palette (a sixel's colours
# are percentages: AAh comes back as ABh).
perl -e 'print "P3\n16 1\n255\n"; print join(" ", map { hex } unpack("(A2)3", $_)), "\n"
  for qw(000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA 555555 5555FF 55FF55 55FFFF
         FF5555 FF55FF FFFF55 FFFFFF)' >"$WORK/palette.ppm"
# REMAP=0: the colours as they came, for art whose --png is put through sixel_levels.py.
REMAP=1
on_palette() {
  if [ $REMAP = 1 ]; then
    convert "$1" +dither -remap "$WORK/palette.ppm" -type TrueColor "$2"
  else
    convert "$1" -type TrueColor "$2"
  fi
}
differing() { compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1; }

# Text in colours, the line-drawing glyphs that fill the ninth column, a blinking word (the
# final picture shows it, as --png does), rows scrolling off the top; and graphics.
{
  printf '\033[0m\033[2J'
  for i in $(seq 1 30); do printf '\033[1;3%dm row %02d \033[0;4%dm\304\304\305\263\333\262\261\260\033[0m\r\n' $((i % 8)) "$i" $((i % 8)); done
  printf '\033[5;1;33mblinking\033[0m \033[44;37mthe end\033[0m'
} >"$WORK/text.ans"
printf '\033[G320;240;120O\033[G4m\033[G100;100;300;200;20;1B\033[G14m\033[G320;240;14F\033[G500P' \
  >"$WORK/graphics.ans"
"$BIN" --display=none --cell-width=9 --png="$WORK/text.png" "$WORK/text.ans"
"$BIN" --display=none --cell-width=9 --scale=2 --png="$WORK/text2.png" "$WORK/text.ans"
"$BIN" --display=none --png="$WORK/graphics.png" "$WORK/graphics.ans"

# run NAME PTY-OPTION... -- ANSISCOPE-OPTION...: a run on the pseudo-terminal.
run() {
  local name=$1
  shift
  local pty=()
  while [ "$1" != -- ]; do pty+=("$1"); shift; done
  shift
  python3 "$PTY" "${pty[@]}" --out="$WORK/$name.out" --events="$WORK/$name.events" -- \
    "$BIN" --display=terminal --audio=off "$@" 2>"$WORK/$name.err" >/dev/null
}
# compose NAME CELL_HEIGHT WANT [page]: the bands of the stream put together equal WANT's
# pixels. page: an art file's, placed down the page, its sixel images drawn over one
# another (each pixel by one of them: sixel2png gives the others as black).
compose() {
  local name=$1 cell=$2 want=$3 page=${4:-} size args=() kind file y
  size=$(identify -format %wx%h "$want")
  mkdir -p "$WORK/$name.d"
  while read -r kind file y; do
    if [ "$kind" = sixel ]; then
      sixel2png -i "$file" -o "$file.png" 2>/dev/null || { fail "$name: sixel2png cannot read $file"; return; }
      file=$file.png
    fi
    if [ -n "$page" ] && [ "$kind" = sixel ]; then
      args+=("(" "$file" -transparent black ")" -geometry "+0+$y" -composite)
    else
      args+=("$file" -geometry "+0+$y" -composite)
    fi
  done < <(python3 "$STREAM" "$WORK/$name.out" "$cell" "$WORK/$name.d" $page)
  [ ${#args[@]} -gt 0 ] || { fail "$name: no image in the stream"; return; }
  convert -size "$size" xc:black "${args[@]}" "$WORK/$name.composed.png"
  on_palette "$WORK/$name.composed.png" "$WORK/$name.shown.png"
  local differ
  differ=$(differing "$WORK/$name.shown.png" "$want")
  if [ "$differ" = 0 ]; then
    echo "$name: $(grep -c . <(python3 "$STREAM" "$WORK/$name.out" "$cell" "$WORK/$name.d" $page)) images, put together the --png picture ($size)"
  else
    fail "$name: $differ pixels differ from --png (see $WORK/$name.*)"
    KEEP=1
  fi
}

# ---- the streams ---------------------------------------------------------------------

run sixel --size=80x26 --pixels=800x520 --answer=sixel -- "$WORK/text.ans"
compose sixel 20 "$WORK/text.png"
grep -q 'kitty-query' "$WORK/sixel.events" || fail "auto: kitty's query was not asked"
# The cell size from the terminal's answer when the window's pixels are not told.
run sixel_answer --size=80x26 --answer=sixel --cell=10x20 -- "$WORK/text.ans"
compose sixel_answer 20 "$WORK/text.png"
run sixel2 --size=170x45 --pixels=1700x900 --answer=sixel --max-sixel=2000x2000 -- "$WORK/text.ans"
compose sixel2 20 "$WORK/text2.png"
# A terminal that draws no sixel image wider than 1000 pixels, or does not say (as xterm),
# gets the picture at 1x.
run sixel_max --size=170x45 --pixels=1700x900 --answer=sixel --max-sixel=1000x1000 -- "$WORK/text.ans"
compose sixel_max 20 "$WORK/text.png"
run sixel_unsaid --size=170x45 --pixels=1700x900 --answer=sixel -- "$WORK/text.ans"
compose sixel_unsaid 20 "$WORK/text.png"
run kitty --size=80x26 --pixels=800x520 --answer=kitty -- "$WORK/text.ans"
compose kitty 20 "$WORK/text.png"
run kitty_graphics --size=80x26 --pixels=720x520 --answer=kitty -- "$WORK/graphics.ans"
compose kitty_graphics 20 "$WORK/graphics.png"
run sixel_graphics --size=80x27 --pixels=720x540 --answer=sixel -- "$WORK/graphics.ans"
compose sixel_graphics 20 "$WORK/graphics.png"
# iTerm2's images, named: PNG files, put where they were drawn.
run iterm --size=80x26 --pixels=800x520 --answer=none -- --terminal-pixels=iterm "$WORK/text.ans"
compose iterm 20 "$WORK/text.png"
# The rows that scrolled off go above the picture as text, into the terminal's history.
tr -d '\r' <"$WORK/sixel.out" | grep -aq ' row 05 ' || fail "sixel: the rows that scrolled off are not in the stream"

# A terminal that answers nothing: text, once the timeout is over.
run silent --size=80x26 --pixels=800x520 --answer=none -- "$WORK/text.ans"
grep -q picture "$WORK/silent.events" && fail "silent: a picture was sent"
tr -d '\r' <"$WORK/silent.out" | grep -aq 'the end' || fail "silent: no text"
read -r waited < <(awk '$2 == "da1-query" { q = $1 } $2 == "output" { print $1 - q; exit }' "$WORK/silent.events")
awk -v w="$waited" 'BEGIN { exit !(w >= 0.2 && w < 2.0) }' ||
  fail "silent: the text came ${waited}s after the question (the timeout is 0.25 s)"
echo "a silent terminal: text, ${waited}s after the question"
# One that answers without images: text at once.
run text --size=80x26 --pixels=800x520 --answer=text -- "$WORK/text.ans"
grep -q picture "$WORK/text.events" && fail "text terminal: a picture was sent"
read -r waited < <(awk '$2 == "da1-query" { q = $1 } $2 == "output" { print $1 - q; exit }' "$WORK/text.events")
awk -v w="$waited" 'BEGIN { exit !(w < 0.2) }' || fail "text terminal: ${waited}s to the first output"
# Off: nothing asked, nothing but text.
run off --size=80x26 --pixels=800x520 --answer=sixel -- --terminal-pixels=off "$WORK/text.ans"
[ -s "$WORK/off.events" ] && grep -qv '^[0-9.]* end' "$WORK/off.events" &&
  fail "--terminal-pixels=off: the terminal was asked ($(tr '\n' ' ' <"$WORK/off.events"))"
# Named, where the terminal says no cell size: one line, and text.
run named --size=80x26 --answer=none -- --terminal-pixels=sixel "$WORK/text.ans"
grep -aq 'does not say how large its cells are' "$WORK/named.out" ||
  fail "--terminal-pixels=sixel without a cell size: no line says why"
# A terminal too small for the picture at 1x: text, and one line.
run small --size=80x26 --pixels=560x312 --answer=sixel -- "$WORK/text.ans"
grep -q picture "$WORK/small.events" && fail "a small terminal: a picture was sent"
grep -aq 'too few for the 720x400 picture' "$WORK/small.out" || fail "small: no line says why"
# Inside tmux, kitty's query is not passed through; kitty's images go through only when named.
TMUX=/tmp/x,1,0 run tmux --size=80x26 --pixels=800x520 --answer=kitty -- "$WORK/text.ans"
grep -q kitty-query "$WORK/tmux.events" && fail "tmux: kitty's query was passed through"
grep -q picture "$WORK/tmux.events" && fail "tmux: a picture was sent"
TMUX=/tmp/x,1,0 run tmux_named --size=80x26 --pixels=800x520 --answer=none -- \
  --terminal-pixels=kitty "$WORK/text.ans"
grep -aq $'\033Ptmux;\033\033_Ga=T' "$WORK/tmux_named.out" || fail "tmux, kitty named: no pass-through"
echo "answers: silent, text-only, off, named without a cell size, too small, tmux: as they should"

# ---- art files: drawn, not run -------------------------------------------------------

LEVELS="$SRC/tests/scripts/lib/sixel_levels.py"
mkdir -p "$WORK/tall"
python3 "$SRC/tests/scripts/lib/art_fixtures.py" "$WORK" 25
python3 "$SRC/tests/scripts/lib/art_fixtures.py" "$WORK/tall" 60
"$BIN" --display=none --cell-width=9 --png="$WORK/xb.png" "$WORK/art.xb"
"$BIN" --display=none --cell-width=9 --scale=2 --png="$WORK/xb2.png" "$WORK/art.xb"
"$BIN" --display=none --cell-width=9 --scale=4 --png="$WORK/xb4.png" "$WORK/art.xb"
"$BIN" --display=none --cell-width=9 --png="$WORK/tnd.png" "$WORK/art.tnd"
"$BIN" --display=none --cell-width=9 --png="$WORK/tall.png" "$WORK/tall/art.tnd"
"$BIN" --display=none --cell-width=8 --png="$WORK/tall8.png" "$WORK/tall/art.tnd"
for picture in xb xb4 tall tall8; do
  python3 "$LEVELS" sixel2png "$WORK/$picture.png" "$WORK/$picture.sixel.png"
done
REMAP=0
# 960 rows of 24-bit colours in a terminal of 25 rows of 20 pixels: two parts, each as
# many sixel images as its colours need registers (16 unless the terminal says; sixel2png
# keeps one of its 256 for the pixels not drawn).
run art_sixel --size=80x26 --pixels=800x520 --answer=sixel -- "$WORK/tall/art.tnd"
compose art_sixel 20 "$WORK/tall.sixel.png" page
run art_registers --size=80x26 --pixels=800x520 --answer=sixel --registers=255 -- \
  "$WORK/tall/art.tnd"
compose art_registers 20 "$WORK/tall.sixel.png" page
[ "$(grep -c . <(python3 "$STREAM" "$WORK/art_registers.out" 20 "$WORK/art_registers.d" page))" -lt \
  "$(grep -c . <(python3 "$STREAM" "$WORK/art_sixel.out" 20 "$WORK/art_sixel.d" page))" ] ||
  fail "art: 255 registers said, as many sixel images as with 16"
run art_cells8 --size=80x26 --pixels=800x520 --answer=sixel -- --cell-width=8 "$WORK/tall/art.tnd"
compose art_cells8 20 "$WORK/tall8.sixel.png" page
# Its own palette and font, at the largest whole scale across (4x).
run art_xbin --size=170x60 --pixels=1700x1200 --answer=sixel --max-sixel=2000x2000 -- \
  "$WORK/art.xb"
compose art_xbin 20 "$WORK/xb4.sixel.png" page
run art_kitty --size=80x26 --pixels=800x520 --answer=kitty -- "$WORK/tall/art.tnd"
compose art_kitty 20 "$WORK/tall.png" page
run art_iterm --size=80x26 --pixels=800x520 --answer=none -- --terminal-pixels=iterm \
  "$WORK/tall/art.tnd"
compose art_iterm 20 "$WORK/tall.png" page
# 360 pixels across in 800: 2x.
run art_iterm_xbin --size=80x26 --pixels=800x520 --answer=none -- --terminal-pixels=iterm \
  "$WORK/art.xb"
compose art_iterm_xbin 20 "$WORK/xb2.png" page
REMAP=1
# Wider than the terminal at 1x (1440 pixels of 160 columns in 800): text, and one line.
run art_wide --size=80x26 --pixels=800x520 --answer=sixel -- "$WORK/wide.bin"
grep -q picture "$WORK/art_wide.events" && fail "a BIN wider than the terminal: a picture was sent"
grep -aq 'too few for the 1440 of the BIN picture' "$WORK/art_wide.out" ||
  fail "a BIN wider than the terminal: no line says why"
echo "art: too wide for the terminal: text, and the line"

# ---- xterm -ti vt340 -----------------------------------------------------------------

# The picture where xterm drew it: inside its border, below the rows that scrolled off
# above it (13-pixel cells); prints the fewest pixels differing when it is nowhere.
photograph() {
  local want=$1 out=$2 size differ best=""
  size=$(identify -format %wx%h "$want")
  xwd -root -silent | convert xwd:- "$WORK/root.png"
  for row in $(seq 0 40); do
    for border in 2 3; do
      convert "$WORK/root.png" -crop "$size+$border+$((border + 13 * row))" +repage "$WORK/crop.png"
      on_palette "$WORK/crop.png" "$out"
      differ=$(differing "$out" "$want")
      [ "$differ" = 0 ] && return 0
      if [ -z "$best" ] || awk -v a="$differ" -v b="$best" 'BEGIN { exit !(a < b) }'; then
        best=$differ
        cp "$out" "$out.best.png"
      fi
    done
  done
  echo "$best"
  return 1
}
xterm_check() {
  local name=$1 geometry=$2 want=$3 file=$4
  shift 4
  rm -f "$WORK/done"
  xterm -ti vt340 -fn 6x13 -geometry "$geometry+0+0" "$@" -e sh -c \
    "'$BIN' --display=terminal --audio=off '$file' 2>'$WORK/$name.err'; echo \$? >'$WORK/done'; sleep 60" &
  xterm_pid=$!
  local deadline=$((SECONDS + 30))
  until [ -s "$WORK/done" ] || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
  sleep 0.5
  local result
  if [ ! -s "$WORK/done" ]; then
    fail "xterm $name: the run did not end"
  elif result=$(photograph "$want" "$WORK/$name.xterm.png"); then
    echo "xterm -ti vt340, $name: the photograph is the --png picture, pixel for pixel"
  else
    fail "xterm $name: $result pixels differ from --png (see $WORK/$name.xterm.png.best.png)"
    KEEP=1
  fi
  kill "$xterm_pid" 2>/dev/null
  wait "$xterm_pid" 2>/dev/null
  xterm_pid=
}
if command -v xterm >/dev/null && command -v Xvfb >/dev/null && command -v xwd >/dev/null; then
  Xvfb -displayfd 3 -noreset -screen 0 1600x1000x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  if [ -s "$WORK/display" ]; then
    export DISPLAY=":$(head -1 "$WORK/display")"
    xterm_check text 130x40 "$WORK/text.png" "$WORK/text.ans"
    # Its largest sixel image is 1000x1000 unless told otherwise: 1x, then 2x.
    xterm_check text_wide 250x70 "$WORK/text.png" "$WORK/text.ans"
    xterm_check text2 250x70 "$WORK/text2.png" "$WORK/text.ans" -xrm 'XTerm*maxGraphicSize: 2000x2000'
    xterm_check graphics 130x45 "$WORK/graphics.png" "$WORK/graphics.ans"
    # Art: the colours as xterm makes them of the sixel's percentages; Tundra's some 4,000
    # colours in images of xterm's 1024 registers, and of 16.
    REMAP=0
    python3 "$LEVELS" xterm "$WORK/tnd.png" "$WORK/tnd.xterm-levels.png"
    python3 "$LEVELS" xterm "$WORK/xb2.png" "$WORK/xb2.xterm-levels.png"
    xterm_check art_tundra 130x45 "$WORK/tnd.xterm-levels.png" "$WORK/art.tnd"
    xterm_check art_tundra16 130x45 "$WORK/tnd.xterm-levels.png" "$WORK/art.tnd" \
      -xrm 'XTerm*numColorRegisters: 16'
    # 360 pixels across in 780: 2x.
    xterm_check art_xbin 130x45 "$WORK/xb2.xterm-levels.png" "$WORK/art.xb"
    REMAP=1
  else
    echo "note: Xvfb did not start: xterm is not photographed"
  fi
else
  echo "note: xterm or Xvfb is not installed: xterm is not photographed"
fi

[ $FAILURES -eq 0 ] || { echo "kept in $WORK"; exit 1; }
echo "the terminal shows the exact picture where it can, and text elsewhere"
