#!/usr/bin/env bash
# The window's view of the whole drawing and of the file's display, in a real X server
# (Xvfb), typed into with xdotool: a drawing taller than the screen scrolled back with the
# keys and the wheel after the end shows, photographed, the rows of the headless
# --canvas=full picture the title names; Shift+PgUp and the wheel scroll while the program
# runs and its next output brings the view back to the live screen; iCE colours (asked for,
# or by the SAUCE record) show bright backgrounds and nothing blinks; square pixels put the
# screen at a whole multiple of its own size; an art file's picture is shown and scrolled
# the same way. Skipped (77) where no X server can start.
# Usage: window_scroll.sh BINARY SOURCE_DIR
set -u
BIN=$1
SRC=$2
CONVERT=/usr/bin/convert

source "$SRC/tests/scripts/lib/window.sh"
needs xwd compare identify xdotool xwininfo perl
[ -x "$CONVERT" ] || skip "ImageMagick's convert is not installed"
start_x_server
export SDL_AUDIODRIVER=dummy

palette=(000000 0000AA 00AA00 00AAAA AA0000 AA00AA AA5500 AAAAAA
  555555 5555FF 55FF55 55FFFF FF5555 FF55FF FFFF55 FFFFFF)

# ---- fixtures ------------------------------------------------------------------------

# Rows FIRST to LAST of a drawing: numbered text in a colour pair of its own, line-drawing
# glyphs, some rows the full 80 columns wide (the cursor wraps to the next row by itself).
# The others end with CR LF, but for the drawing's last row, END.
rows() {
  perl -e '
    my ($first, $last, $end) = @ARGV;
    my @map = (0, 4, 2, 6, 1, 5, 3, 7);
    for my $i ($first .. $last) {
      my ($fg, $bg) = ($i % 16, int($i / 3) % 8);
      $fg = 15 if $fg == $bg;
      my $text = sprintf("row %03d ", $i) . ("\xC4\xB3\xDB\xB0" x ($i % 9)) . "*" x ($i % 13);
      $text .= "=" x (80 - length($text)) if $i % 5 == 2;
      printf "\e[0;%s3%d;4%dm%s\e[0m", $fg >= 8 ? "1;" : "", $map[$fg % 8], $map[$bg], $text;
      print "\r\n" if $i != $end && length($text) < 80;
    }
  ' "$@"
}
# 60 rows: 35 scroll off, the last stands on the screen's last row.
{
  printf '\033[0m\033[2J'
  rows 1 60 60
} >"$tmp/tall.ans"
# 40 rows, a pause, 30 rows more, a pause: the 41st row follows the pause.
{
  printf '\033[0m\033[2J'
  rows 1 40 70
  printf '\033[6000P'
  rows 41 70 70
  printf '\033[3000P'
} >"$tmp/pause.ans"
# Blinking spaces and glyphs on every background, among cells that do not blink.
ice_text() {
  perl -e '
    my @map = (0, 4, 2, 6, 1, 5, 3, 7);
    print "\e[0m\e[2J";
    for my $bg (0 .. 7) {
      printf "\e[0;5;37;4%dm    \e[0;33;4%dmAb\e[0;5;1;3%d;4%dmXy\e[0m  ", $map[$bg], $map[$bg],
        $map[7 - $bg], $map[$bg];
    }
    print "\r\n\e[1;36mnothing blinks here\e[0m\r\n";
  '
}
ice_text >"$tmp/ice.ans"
# The same with a SAUCE record: iCE colours, 8-dot letters, square pixels (flags 13h).
{
  ice_text
  perl -e 'print "\x1aSAUCE00", sprintf("%-35s", "ice"), " " x 40, "20240101", pack("V", 0),
    chr(1), chr(1), pack("v4", 80, 25, 0, 0), chr(0), chr(0x13), "\0" x 22;'
} >"$tmp/ice_sauce.ans"

# ---- the window --------------------------------------------------------------------

window_title() {
  xdotool search --name '^ansiscope - ' getwindowname 2>/dev/null | head -1
}
# Waits for the window's title to be TITLE; false after SECONDS (default 30).
wait_title() {
  local want=$1 deadline=$((SECONDS + ${2:-30}))
  until [ "$(window_title)" = "$want" ]; do
    [ $SECONDS -ge $deadline ] && return 1
    kill -0 "$window_pid" 2>/dev/null || return 1
    sleep 0.05
  done
}
# The window's picture at 640x400 (8-dot cells): the 4:3 window at 720x540 has its
# scaling undone; a square one is the picture itself.
photograph() {
  local out=$1 shape=$2
  shift 2
  case $shape in
    4:3) xwd -root -silent | $CONVERT xwd:- -crop 720x540+152+114 +repage -sample '640x400!' \
      "$@" "$out" ;;
    square8) xwd -root -silent | $CONVERT xwd:- -crop 640x400+192+184 +repage "$@" "$out" ;;
    square9) xwd -root -silent | $CONVERT xwd:- -crop 720x400+152+184 +repage \
      -crop 9x400 +repage -crop 8x400+0+0 +repage +append "$@" "$out" ;;
  esac
}
# Photographs until the picture equals EXPECTED (a few seconds at most).
expect_picture() {
  local name=$1 expected=$2 shape=$3
  shift 3
  local last="" deadline=$((SECONDS + 5))
  while :; do
    photograph "$tmp/shot.png" "$shape" "$@"
    last=$(differing_pixels "$tmp/shot.png" "$expected")
    [ "$last" = 0 ] && return 0
    [ $SECONDS -ge $deadline ] && break
    sleep 0.05
  done
  cp "$tmp/shot.png" "$tmp/$name.shot.png"
  cp "$expected" "$tmp/$name.want.png"
  fail "$name: $last pixels differ from the picture wanted (see $tmp/$name.*.png)"
  return 1
}
# 25 rows of the canvas picture from row TOP (0-based), black below its end.
canvas_rows() {
  local canvas=$1 top=$2 out=$3
  shift 3
  $CONVERT "$canvas" -background black -extent "640x$((16 * (top + 25)))" \
    -crop "640x400+0+$((16 * top))" +repage -type TrueColor "$@" "$out"
}
start_window() {
  "$BIN" --display=window --audio=off "$@" >"$tmp/stdout" 2>"$tmp/stderr" &
  window_pid=$!
}
end_window() {
  local key=$1 want_code=$2 name=$3
  xdotool mousemove 500 400 key "$key"
  wait "$window_pid"
  local code=$?
  window_pid=
  [ "$code" = "$want_code" ] || fail "$name: exit code $code, wanted $want_code"
}

# ---- scrolling after the end ---------------------------------------------------------

# Each step: what xdotool does, and the drawing's row (0-based) then at the view's top.
# The drawing has 60 rows; the live screen shows rows 35 to 59.
"$BIN" --display=none --canvas=full --png="$tmp/tall.png" --dump="$tmp/tall.dump" "$tmp/tall.ans"
[ "$(identify -format %h "$tmp/tall.png")" = $((60 * 16)) ] || fail "tall: the canvas is not 60 rows"
tall_mask=()
cursor_mask "$tmp/tall.dump" tall_mask
# The canvas picture asked for at the same time still gets every row.
start_window --cell-width=8 --canvas=full --png="$tmp/tall_window.png" "$tmp/tall.ans"
ended=" - ended, exit code 0 (Enter, Space, Esc or q: close)"
steps=(
  ":35"
  "key Prior:10"
  "key Up Up Up:7"
  "click 4:4"
  "click 5 click 5:10"
  "key Home:0"
  "key Up:0"
  "key Next:25"
  "key Down:26"
  "key shift+Next:35"
  "key shift+Prior shift+Prior:0"
  "click 5:3"
  "key End:35"
  "key Down:35"
)
xdotool mousemove 500 400
for step in "${steps[@]}"; do
  action=${step%:*} top=${step##*:}
  # shellcheck disable=SC2086
  [ -n "$action" ] && xdotool $action
  want="ansiscope - $tmp/tall.ans - rows $((top + 1))-$((top + 25)) of 60$ended"
  if ! wait_title "$want" 10; then
    fail "after '$action': the title is '$(window_title)', wanted '$want'"
    continue
  fi
  mask=()
  [ "$top" = 35 ] && mask=("${tall_mask[@]}")
  canvas_rows "$tmp/tall.png" "$top" "$tmp/want.png" "${mask[@]}"
  expect_picture "tall after '${action:-the end}'" "$tmp/want.png" 4:3 "${mask[@]}" &&
    echo "after '${action:-the end}': rows $((top + 1))-$((top + 25)) of 60 shown"
done
end_window Return 0 "tall"
[ "$(differing_pixels "$tmp/tall_window.png" "$tmp/tall.png")" = 0 ] ||
  fail "the window's --canvas=full picture differs from the headless one"

# ---- scrolling while the program runs ------------------------------------------------

"$BIN" --display=none --canvas=full --png="$tmp/pause.png" --dump="$tmp/pause.dump" "$tmp/pause.ans"
pause_mask=()
cursor_mask "$tmp/pause.dump" pause_mask
start_window --cell-width=8 "$tmp/pause.ans"
live="ansiscope - $tmp/pause.ans"
if wait_title "$live"; then
  sleep 1  # the 40 rows are drawn at once: the program is in its pause
  # PgUp without Shift goes to the program while it runs; Shift+PgUp scrolls, as far as
  # the 16 rows kept; the wheel scrolls too.
  xdotool mousemove 500 400 key Prior
  sleep 0.3
  [ "$(window_title)" = "$live" ] || fail "running: PgUp scrolled the view: '$(window_title)'"
  for step in "key shift+Prior:0" "click 5:3" "click 4:0" "click 5 click 5:6"; do
    action=${step%:*} top=${step##*:}
    # shellcheck disable=SC2086
    xdotool $action
    want="$live - rows $((top + 1))-$((top + 25)) of 41, End: live"
    if ! wait_title "$want" 5; then
      fail "running, after '$action': the title is '$(window_title)', wanted '$want'"
      continue
    fi
    canvas_rows "$tmp/pause.png" "$top" "$tmp/want.png"
    expect_picture "running, after '$action'" "$tmp/want.png" 4:3 &&
      echo "running, after '$action': rows $((top + 1))-$((top + 25)) of 41 shown"
  done
  # The rows after the pause leave the view where it is, on rows 7-31; End brings it to the
  # live screen and a key for the program does too, the program still in its second pause.
  if wait_title "$live - rows 7-31 of 70, End: live" 10; then
    canvas_rows "$tmp/pause.png" 6 "$tmp/want.png"
    expect_picture "the output after the pause" "$tmp/want.png" 4:3 &&
      echo "the output after the pause left the view on rows 7-31"
    xdotool key End
    wait_title "$live" 5 || fail "End: the title is '$(window_title)'"
    program_running "$window_pid" || fail "End: the program had ended meanwhile"
    canvas_rows "$tmp/pause.png" 45 "$tmp/want.png" "${pause_mask[@]}"
    expect_picture "End" "$tmp/want.png" 4:3 "${pause_mask[@]}" && echo "End: the live screen"
    xdotool key shift+Prior
    wait_title "$live - rows 21-45 of 70, End: live" 5 || fail "shift+PgUp: '$(window_title)'"
    xdotool key a
    wait_title "$live" 5 && echo "a key for the program: the live screen" ||
      fail "a key for the program: the title is '$(window_title)'"
  else
    fail "the output after the pause: the title is '$(window_title)'"
  fi
  wait_title "$live - rows 46-70 of 70$ended" 20 || fail "pause: the end's title is '$(window_title)'"
else
  fail "pause: no window titled '$live'"
fi
end_window Escape 0 "pause"

# During a slow draw (--baud) a view scrolled back shows the same rows a second later,
# however many more have come; End brings it to the live screen.
live_tall="ansiscope - $tmp/tall.ans"
paced_tall=" - 4800 bit/s (+ - End)"
start_window --cell-width=8 --baud=4800 "$tmp/tall.ans"
if wait_title "$live_tall$paced_tall"; then
  sleep 4  # the file takes 7 s: some 34 rows in, 9 scrolled off
  xdotool mousemove 500 400 key shift+Prior
  sleep 0.3
  title=$(window_title)
  if [[ "$title" =~ rows\ ([0-9]+)-([0-9]+)\ of\ ([0-9]+),\ End:\ live\ -\ 4800\ bit/s ]]; then
    top=$((BASH_REMATCH[1] - 1))
    canvas_rows "$tmp/tall.png" "$top" "$tmp/want.png"
    expect_picture "a slow draw, scrolled back" "$tmp/want.png" 4:3
    sleep 1
    title2=$(window_title)
    [[ "$title2" == *"rows $((top + 1))-$((top + 25)) of "* ]] || fail "a second later the title is '$title2'"
    [ "$title2" != "$title" ] || fail "a slow draw: no row came in that second ('$title2')"
    expect_picture "a slow draw, a second later" "$tmp/want.png" 4:3 &&
      echo "a slow draw: rows $((top + 1))-$((top + 25)) still shown a second later ($title2)"
    xdotool key End
    wait_title "$live_tall$paced_tall" 5 || fail "a slow draw, End: the title is '$(window_title)'"
  else
    fail "a slow draw: shift+PgUp gave the title '$title'"
  fi
  wait_title "$live_tall - rows 36-60 of 60$ended" 30 ||
    fail "a slow draw: the end's title is '$(window_title)'"
else
  fail "a slow draw: no window titled '$live_tall'"
fi
end_window Escape 0 "a slow draw"

# ---- iCE colours and square pixels ---------------------------------------------------

# The headless picture with each blinking cell's background made bright (the picture is
# drawn as the adapter shows it with blinking on), the cursor's cell blacked out.
ice_picture() {
  local file=$1 out=$2
  "$BIN" --display=none --png="$tmp/ice_plain.png" --dump="$tmp/ice.dump" "$file"
  local args=() x y bg
  while read -r x y bg; do
    args+=(-region "8x16+$x+$y" -fill "#${palette[bg + 8]}" -opaque "#${palette[bg]}" +region)
  done < <(awk 'function hex(h) { return index("0123456789ABCDEF", substr(h, 1, 1)) * 16 - 17 + index("0123456789ABCDEF", substr(h, 2, 1)) }
    NR >= 31 && NR <= 55 {
      for (c = 0; c < 80; c++) {
        a = hex(substr($0, 2 * c + 1, 2))
        if (a >= 128) print 8 * c, 16 * (NR - 31), int(a / 16) % 8
      }
    }' "$tmp/ice.dump")
  [ ${#args[@]} -ge 40 ] || fail "iCE: only $((${#args[@]} / 7)) blinking cells in the fixture"
  ice_mask=()
  cursor_mask "$tmp/ice.dump" ice_mask
  $CONVERT "$tmp/ice_plain.png" -type TrueColor "${args[@]}" "${ice_mask[@]}" "$out"
}
# The window's size and place, as xwininfo gives them: "x y width height".
window_geometry() {
  xwininfo -name "$(window_title)" 2>/dev/null |
    awk '/Absolute upper-left X/ { x = $NF } /Absolute upper-left Y/ { y = $NF }
         /Width:/ { w = $NF } /Height:/ { h = $NF } END { print x, y, w, h }'
}
# The picture stays the same over more than two blink periods.
check_still() {
  local name=$1 expected=$2 shape=$3 title=$4
  shift 4
  if ! wait_title "$title"; then
    fail "$name: no window titled '$title'"
    return
  fi
  expect_picture "$name" "$expected" "$shape" "$@" || return
  local shots=0 start=$SECONDS
  while [ $((SECONDS - start)) -lt 2 ]; do
    photograph "$tmp/shot.png" "$shape" "$@"
    shots=$((shots + 1))
    local differ
    differ=$(differing_pixels "$tmp/shot.png" "$expected")
    if [ "$differ" != 0 ]; then
      cp "$tmp/shot.png" "$tmp/$name.moved.png"
      fail "$name: the picture changed ($differ pixels) after $shots photographs: something blinks"
      return
    fi
    sleep 0.03
  done
  echo "$name: $shots photographs over 2 s, all the bright backgrounds, nothing blinking"
}

ice_picture "$tmp/ice.ans" "$tmp/ice_want.png"
start_window --ice=on --cell-width=8 "$tmp/ice.ans"
check_still "--ice=on" "$tmp/ice_want.png" 4:3 "ansiscope - $tmp/ice.ans$ended" "${ice_mask[@]}"
geometry=$(window_geometry)
[ "$geometry" = "152 114 720 540" ] || fail "the 4:3 window is at '$geometry', not 720x540 at 152,114"
end_window space 0 "--ice=on"

ice_picture "$tmp/ice_sauce.ans" "$tmp/ice_sauce_want.png"
start_window "$tmp/ice_sauce.ans"
check_still "SAUCE iCE, 8 dots, square" "$tmp/ice_sauce_want.png" square8 \
  "ansiscope - $tmp/ice_sauce.ans$ended" "${ice_mask[@]}"
geometry=$(window_geometry)
[ "$geometry" = "192 184 640 400" ] ||
  fail "SAUCE square pixels: the window is at '$geometry', not 640x400 at 192,184"
end_window q 0 "SAUCE iCE"

# --aspect=square: the 9-dot screen at 720x400, the 8-dot one at 640x400, each pixel for
# pixel; the live screen the canvas picture's last rows.
for cells in 9 8; do
  canvas_rows "$tmp/tall.png" 35 "$tmp/want.png" "${tall_mask[@]}"
  start_window --aspect=square --cell-width=$cells "$tmp/tall.ans"
  if wait_title "ansiscope - $tmp/tall.ans - rows 36-60 of 60$ended"; then
    geometry=$(window_geometry)
    want_geometry="152 184 720 400"
    [ $cells = 8 ] && want_geometry="192 184 640 400"
    [ "$geometry" = "$want_geometry" ] ||
      fail "--aspect=square, $cells dots: the window is at '$geometry', not '$want_geometry'"
    expect_picture "--aspect=square, $cells dots" "$tmp/want.png" "square$cells" "${tall_mask[@]}" &&
      echo "--aspect=square, $cells-dot cells: a ${want_geometry#* * } window, pixel for pixel"
  else
    fail "--aspect=square: no window titled as the end"
  fi
  end_window Return 0 "--aspect=square"
done

# ---- an art file ---------------------------------------------------------------------

# A BIN of 80 columns (its SAUCE says so) and 60 rows, then a text file: the picture takes
# the window's width at 1x (640 of its 720), 33 of its rows in view, pixel for pixel the
# headless picture's; the keys and the wheel move over its rows, Enter goes on to the next
# file.
perl -e '
  for my $r (0 .. 59) {
    my $t = sprintf("row %02d ", $r) . ("\xDB\xB1" x ($r % 30));
    $t .= " " x (80 - length $t);
    for my $c (0 .. 79) { print substr($t, $c, 1), chr((($r % 7) + 1) | ((($c / 10) % 8) << 4)); }
  }
  print "\x1aSAUCE00", sprintf("%-35s", "art"), " " x 40, "20240101", pack("V", 9600), chr(5),
    chr(40), pack("v4", 0, 0, 0, 0), chr(0), chr(0), "\0" x 22;' >"$tmp/tall.bin"
"$BIN" --display=none --png="$tmp/bin.png" "$tmp/tall.bin"
[ "$(identify -format %wx%h "$tmp/bin.png")" = 640x960 ] || fail "tall.bin: the picture is not 640x960"
start_window --cell-width=8 "$tmp/tall.bin" "$tmp/tall.ans"
art_title="ansiscope - $tmp/tall.bin - BIN 80x60"
art_keys=" (Enter or Space: next file; Esc or q: quit)"
xdotool mousemove 500 400
for step in ":0" "key Next:27" "key Up:26" "key Home:0" "click 5:3" "key Down:4" "key End:27" \
  "key Next:27" "key Prior:0"; do
  action=${step%:*} top=${step##*:}
  # shellcheck disable=SC2086
  [ -n "$action" ] && xdotool $action
  want="$art_title - rows $((top + 1))-$((top + 33)) of 60$art_keys"
  if ! wait_title "$want" 10; then
    fail "tall.bin after '$action': the title is '$(window_title)', wanted '$want'"
    continue
  fi
  $CONVERT "$tmp/bin.png" -crop "640x528+0+$((16 * top))" +repage -type TrueColor "$tmp/want.png"
  last="" deadline=$((SECONDS + 5))
  while :; do
    xwd -root -silent | $CONVERT xwd:- -crop 640x528+192+120 +repage "$tmp/shot.png"
    last=$(differing_pixels "$tmp/shot.png" "$tmp/want.png")
    [ "$last" = 0 ] || [ $SECONDS -ge $deadline ] && break
    sleep 0.05
  done
  if [ "$last" = 0 ]; then
    echo "tall.bin after '${action:-the start}': rows $((top + 1))-$((top + 33)) of 60 shown"
  else
    cp "$tmp/shot.png" "$tmp/bin.shot.png"
    cp "$tmp/want.png" "$tmp/bin.want.png"
    fail "tall.bin after '${action:-the start}': $last pixels differ (see $tmp/bin.*.png)"
  fi
done
# The text screen after the picture: every cell drawn again, in the PC's colours.
xdotool key Return
if wait_title "ansiscope - $tmp/tall.ans - rows 36-60 of 60$ended" 10; then
  canvas_rows "$tmp/tall.png" 35 "$tmp/want.png" "${tall_mask[@]}"
  expect_picture "the text file after tall.bin" "$tmp/want.png" 4:3 "${tall_mask[@]}" &&
    echo "Enter: the next file's screen, every cell of it"
else
  fail "tall.bin: Enter did not go on to the next file: '$(window_title)'"
fi
end_window Escape 0 "tall.bin"
grep -qx 'ansiscope: 2 files: 2 shown' "$tmp/stderr" ||
  fail "tall.bin then tall.ans: standard error says '$(cat "$tmp/stderr")'"

# A Tundra file of more than 16 colours: its 24-bit colours in the window, pixel for pixel
# the headless 24-bit picture's, in the middle of the window.
tundra=$SRC/tests/fixtures/formats/art.tnd
"$BIN" --display=none --png="$tmp/tnd.png" "$tundra"
start_window --cell-width=8 "$tundra"
if wait_title "ansiscope - $tundra - Tundra 80x4 (Enter, Space, Esc or q: close)" 10; then
  last="" deadline=$((SECONDS + 5))
  while :; do
    xwd -root -silent | $CONVERT xwd:- -crop 640x64+192+352 +repage "$tmp/shot.png"
    last=$(differing_pixels "$tmp/shot.png" "$tmp/tnd.png")
    [ "$last" = 0 ] || [ $SECONDS -ge $deadline ] && break
    sleep 0.05
  done
  if [ "$last" = 0 ]; then
    echo "art.tnd: its 24-bit colours shown, pixel for pixel"
  else
    cp "$tmp/shot.png" "$tmp/tnd.shot.png"
    fail "art.tnd: $last pixels differ from the headless picture (see $tmp/tnd.shot.png)"
  fi
else
  fail "art.tnd: the title is '$(window_title)'"
fi
end_window q 0 "art.tnd"

# ---- a paced line --------------------------------------------------------------------

# An ANSiMation (so SAUCE says): paced at 14400 bits a second by default, the title saying
# so; + and - make the line twice and half as fast, End takes it to the end at once, and
# none of them reaches the PC.
perl -e 'for my $i (0 .. 199) { print "\e[H", chr(65 + $i % 26) x 1997 }
  print "\x1aSAUCE00", " " x 35, " " x 40, "20240101", pack("V", 0), chr(1), chr(2),
    pack("v4", 80, 25, 0, 0), chr(0), chr(0), "\0" x 22;' >"$tmp/anim.ans"
start_window --cell-width=8 "$tmp/anim.ans"
paced="ansiscope - $tmp/anim.ans"
if wait_title "$paced - 14400 bit/s (+ - End)" 10; then
  for step in "plus:28800" "minus:14400" "minus:7200" "KP_Add:14400"; do
    xdotool mousemove 500 400 key "${step%:*}"
    wait_title "$paced - ${step#*:} bit/s (+ - End)" 5 ||
      fail "paced line, after ${step%:*}: the title is '$(window_title)'"
  done
  # 400 KB at 14400 bits a second would take some 4.6 minutes: End shows the rest at once.
  xdotool key End
  if wait_title "$paced$ended" 10; then
    echo "a paced ANSiMation: + and - doubled and halved the pace, End went to the end"
  else
    fail "paced line, after End: the title is '$(window_title)'"
  fi
else
  fail "an ANSiMation: no paced window title, '$(window_title)'"
fi
end_window Escape 0 "paced line"

if [ $failures -ne 0 ]; then
  trap - EXIT
  echo "pictures kept in $tmp"
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
echo "the window shows the whole drawing, and as the file's display says"
