# Sourced by the window's scripts (BIN and SRC set): skip (77) where the window cannot be
# tested, an X server (Xvfb) of the script's own on a free display, cleaned up at exit with
# the window the script has started (window_pid) and its scratch folder (tmp), and the
# checks the scripts share.

. "$(dirname "${BASH_SOURCE[0]}")/check.sh"

skip() {
  echo "skipped: $*"
  exit 77
}

# needs TOOL...: skipped unless Xvfb and each of these are installed.
needs() {
  local tool
  for tool in Xvfb "$@"; do command -v "$tool" >/dev/null || skip "$tool is not installed"; done
}

cleanup() {
  [ -n "$window_pid" ] && kill -9 "$window_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$tmp"
}

# Skipped without a window in the build; else DISPLAY names a fresh X server.
start_x_server() {
  ldd "$(dirname "$BIN")/ansiscope-display.so" 2>/dev/null | grep -q libSDL2 || skip "built without SDL2"
  # Sanitizer builds: what libraries under SDL keep until exit is not ours to report.
  export LSAN_OPTIONS="suppressions=$SRC/tests/scripts/window_lsan.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
  tmp=$(mktemp -d)
  xvfb_pid=
  window_pid=
  trap cleanup EXIT
  # -noreset: by default the server resets when its last client leaves, and a client that
  # connects meanwhile is dropped ("x11 not available"): between two windows under load.
  # XVFB_SCREEN: a script's own screen size (default 1024x768).
  Xvfb -displayfd 3 -noreset -screen 0 "${XVFB_SCREEN:-1024x768}x24" -nolisten tcp \
    3>"$tmp/display" 2>"$tmp/xvfb.log" &
  xvfb_pid=$!
  local _
  for _ in $(seq 100); do
    [ -s "$tmp/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -s "$tmp/display" ] || skip "Xvfb did not start: $(tail -1 "$tmp/xvfb.log")"
  export DISPLAY=":$(head -1 "$tmp/display")"
}

# True while the program's own thread runs in the process.
program_running() {
  grep -qx ansi-program /proc/"$1"/task/*/comm 2>/dev/null
}

differing_pixels() {
  compare -metric AE "$1" "$2" null: 2>&1 | cut -d' ' -f1
}

# ImageMagick draw arguments that black out the cursor's cell of a dump (the headless
# pictures have no cursor).
cursor_mask() {
  local -n args=$2
  local column row
  read -r _ column row < <(sed -n 3p "$1")
  local x=$((8 * (column - 1))) y=$((16 * (row - 1)))
  args+=(-fill "#000000" -draw "rectangle $x,$y $((x + 7)),$((y + 15))")
}
