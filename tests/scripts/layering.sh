#!/usr/bin/env bash
# The rooms of src/ include only downwards, and each display library stays in its host's
# room. The build's include roots enforce the program, the PC, render and output; the rooms
# of src/host share one root, so their directions are checked here. Top to bottom:
#   app                        main, the display module
#   gallery                    --gallery: the operands as a static web site
#   window terminal web        the hosts that show a run (never one another)
#   runs                       the loop over files, one file's run, messages, headless host
#   plan                       operands to files, their outputs, their display settings, --info
#   options                    the command line's record and table
#   sources  time  keys        files and packs; clocks; keys and signals
# Usage: layering.sh BINARY SOURCE_DIR (the binary is not used).
set -u
SRC=$2/src
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"
# Each room and the folders it must not include.
check() {
  local room=$1
  shift
  for up in "$@"; do
    hits=$(grep -rnE "#include \"$up/" "$SRC/$room" --include='*.cpp' --include='*.h' 2>/dev/null)
    [ -z "$hits" ] || fail "$room includes $up: $hits"
  done
}
program="driver interp graphics music"
hosts="host/window host/terminal host/web"
check pc $program render output host
for room in $program; do check "$room" render output host; done
check render $program output host
check output $program host
for low in keys time sources; do
  check "host/$low" host/app host/gallery host/runs host/plan host/options $hosts
done
check host/keys host/time host/sources
check host/time host/sources
check host/sources host/time host/keys
check host/options host/app host/gallery host/runs host/plan host/sources host/time $hosts
check host/plan host/app host/gallery host/runs $hosts
check host/runs host/app host/gallery $hosts
check host/gallery host/app $hosts
check host/window host/app host/gallery host/terminal host/web
check host/terminal host/app host/gallery host/window host/web
check host/web host/app host/gallery host/window host/terminal
# Only the display module's entry point reaches the window and the terminal.
hits=$(grep -rlnE '#include "host/(window|terminal)/' "$SRC" | grep -vE "^$SRC/host/(window|terminal)/" |
  grep -v "^$SRC/host/app/display_module_entry.cpp$")
[ -z "$hits" ] || fail "the window or the terminal included outside the display module: $hits"
hits=$(grep -rlnE '#include <SDL' "$SRC" | grep -v "^$SRC/host/window/")
[ -z "$hits" ] || fail "SDL2 outside the window host: $hits"
hits=$(grep -rlnE '#include <chafa' "$SRC" | grep -v "^$SRC/host/terminal/")
[ -z "$hits" ] || fail "chafa outside the terminal host: $hits"
hits=$(grep -rlnE '#include <(thread|future)>' "$SRC"/{driver,interp,graphics,music,pc,render})
[ -z "$hits" ] || fail "threads in the program, the PC or render: $hits"
long=$(find "$SRC" -name '*.cpp' -o -name '*.h' | xargs wc -l | awk '$2 != "total" && $1 > 600')
[ -z "$long" ] || fail "source files over 600 lines: $long"
finish "the rooms include downwards only; SDL2 and chafa stay in their hosts"
