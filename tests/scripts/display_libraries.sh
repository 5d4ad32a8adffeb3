#!/bin/bash
# Libraries are mapped only when they are used: a headless run loads none of the display
# libraries (SDL2, chafa, glib) nor libarchive; a pack loads libarchive and still no
# display; the window and the terminal load the display module beside the program. A
# program copied without its module says so in one line, exit 74, and still runs headless.
# What the dynamic loader opened is read from its own trace (LD_DEBUG=libs).
# Usage: display_libraries.sh BINARY SOURCE_DIR
set -u
BIN=$1
SRC=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"

# The libraries a run opened, one file name a line.
opened() {
  LD_DEBUG=libs "$@" 2>&1 >/dev/null </dev/null | sed -n 's/.*calling init: //p' | xargs -rn1 basename
}
# name PATTERN "the libraries": fails when one of them matches.
none_of() {
  local name=$1 pattern=$2 list=$3
  local hit
  hit=$(grep -E "$pattern" <<<"$list" | tr '\n' ' ')
  [ -z "$hit" ] || fail "$name opened $hit"
}
some_of() {
  local name=$1 pattern=$2 list=$3
  grep -qE "$pattern" <<<"$list" || fail "$name did not open $pattern (it opened: $(tr '\n' ' ' <<<"$list"))"
}

DISPLAY_LIBS='^lib(SDL2|chafa|glib|X11|wayland|pulse|asound)'
printf 'hello\r\n\x1b[1;31mred\x1b[0m\r\n' >"$WORK/tiny.ans"
python3 - "$WORK/pack.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("a.ans", b"packed\r\n")
PY

libs=$(opened "$BIN" --display=none "$WORK/tiny.ans")
[ -n "$libs" ] || fail "no trace from the dynamic loader"
none_of "a headless run" "$DISPLAY_LIBS|^libarchive|^ansiscope-display" "$libs"
libs=$(opened "$BIN" --display=none --dump="$WORK/t.dump" --gif="$WORK/t.gif" --wav="$WORK/t.wav" \
  "$WORK/tiny.ans")
none_of "a headless run with every picture" "$DISPLAY_LIBS|^libarchive|^ansiscope-display" "$libs"
libs=$(opened env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" "$WORK/tiny.ans")
none_of "an automatic run with no display and no terminal" "$DISPLAY_LIBS|^ansiscope-display" "$libs"
libs=$(opened "$BIN" --display=none "$WORK/pack.zip")
some_of "a pack" '^libarchive' "$libs"
none_of "a pack" "$DISPLAY_LIBS|^ansiscope-display" "$libs"
# Asked for a window where there is no display: the module is loaded to say so.
libs=$(opened env -u DISPLAY -u WAYLAND_DISPLAY "$BIN" --display=window "$WORK/tiny.ans")
some_of "a window" '^ansiscope-display\.so$' "$libs"
some_of "a window" '^libSDL2' "$libs"

# The program alone, without its module.
cp "$BIN" "$WORK/alone"
out=$("$WORK/alone" --display=window "$WORK/tiny.ans" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 74 ] || fail "without its module, --display=window exited $rc (want 74)"
[ "$(grep -c . <<<"$out")" -eq 1 ] || fail "without its module: not one line: $out"
grep -q 'ansiscope-display.so is missing' <<<"$out" || fail "without its module: $out"
"$WORK/alone" --display=none --dump="$WORK/alone.dump" "$WORK/tiny.ans" ||
  fail "without its module, a headless run exited $?"
grep -q '^ansiscope-dump 1' "$WORK/alone.dump" 2>/dev/null || fail "without its module: no dump"
# A file in the module's place that is no module is refused by the loader, in one line.
echo "not a module" >"$WORK/ansiscope-display.so"
out=$("$WORK/alone" --display=terminal "$WORK/tiny.ans" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 74 ] || fail "with a broken module, --display=terminal exited $rc (want 74)"
grep -q 'does not load' <<<"$out" || fail "with a broken module: $out"

finish "libraries load only where they are used"
