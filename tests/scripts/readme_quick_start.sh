#!/usr/bin/env bash
# The README's common tasks run as written: every command between its quick-start markers,
# from a scratch folder holding the build and the examples as a fresh clone has them,
# succeeds. Commands that show the terminal run in a pseudo-terminal (script); with no
# display server the window's tasks fall back as the README says.
# Usage: readme_quick_start.sh BINARY SOURCE_DIR.
set -u
BIN=$(realpath "$1")
SRC=$(realpath "$2")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$WORK/build"
ln -s "$BIN" "$WORK/build/ansiscope"
ln -s "$SRC/examples" "$WORK/examples"
cd "$WORK" || exit 1

commands=$(sed -n '/<!-- quick-start/,/<!-- \/quick-start/p' "$SRC/README.md" | grep -E '^    ' |
  sed -E 's/^    //; s/ +# .*$//')
[ -n "$commands" ] || { echo "FAIL: no quick-start block in the README"; exit 1; }
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"
while IFS= read -r command; do
  case "$command" in
    *--display=terminal*)
      # script gives the run a terminal; its keyboard is a pipe that stays quiet.
      timeout 120 script -qfec "$command" /dev/null </dev/null >"$WORK/out" 2>&1
      ;;
    *)
      env -u DISPLAY -u WAYLAND_DISPLAY timeout 120 bash -c "$command" </dev/null >"$WORK/out" 2>&1
      ;;
  esac
  code=$?
  if [ $code -ne 0 ]; then
    fail "'$command' exited $code:"
    head -5 "$WORK/out"
  else
    echo "ok: $command"
  fi
done <<<"$commands"
# What the commands promise to leave.
for made in colours.png tall.png demo.wav demo.gif music.png; do
  [ -s "$WORK/$made" ] || fail "no $made"
done
finish "every quick-start command of the README ran"
