#!/usr/bin/env bash
# The rooms of src/ include only downwards, and each display library stays in its host's
# room: the include roots of the build enforce the first, this check says it in words.
# Usage: layering.sh BINARY SOURCE_DIR (the binary is not used).
set -u
SRC=$2/src
FAILURES=0
fail() {
  echo "FAIL: $*"
  FAILURES=$((FAILURES + 1))
}
# Each room and the folders it must not include.
check() {
  local room=$1
  shift
  for up in "$@"; do
    hits=$(grep -rnE "#include \"$up/" "$SRC/$room" --include='*.cpp' --include='*.h' 2>/dev/null)
    [ -z "$hits" ] || fail "$room includes $up: $hits"
  done
}
for program in driver interp graphics music pc; do check "$program" render output host; done
check render output host
check output host
hits=$(grep -rlnE '#include <SDL' "$SRC" | grep -v "^$SRC/host/window/")
[ -z "$hits" ] || fail "SDL2 outside the window host: $hits"
hits=$(grep -rlnE '#include <chafa' "$SRC" | grep -v "^$SRC/host/terminal/")
[ -z "$hits" ] || fail "chafa outside the terminal host: $hits"
hits=$(grep -rlnE '#include <(thread|future)>' "$SRC"/{driver,interp,graphics,music,pc,render})
[ -z "$hits" ] || fail "threads in the program, the PC or render: $hits"
long=$(find "$SRC" -name '*.cpp' -o -name '*.h' | xargs wc -l | awk '$2 != "total" && $1 > 600')
[ -z "$long" ] || fail "source files over 600 lines: $long"
if [ $FAILURES -ne 0 ]; then
  echo "$FAILURES failure(s)"
  exit 1
fi
echo "the rooms include downwards only; SDL2 and chafa stay in their hosts"
