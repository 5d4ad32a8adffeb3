#!/usr/bin/env bash
# Prints one line per fixture and example: the SHA-256 of its --dump, --trace, --png and
# --wav, --gif and full-canvas outputs (and its exit code), so that two builds can be compared for identical
# behaviour: `diff <(tools/output-hashes.sh old/ansiscope) <(tools/output-hashes.sh new/ansiscope)`.
# Usage: output-hashes.sh BINARY [SOURCE_DIR]
set -u
BIN=$(realpath "$1")
SRC=$(realpath "${2:-$(dirname "$0")/..}")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
files=$( (cd "$SRC" && find tests/fixtures examples -name '*.ans' -o -name '*.bin' -o -name '*.xb' -o -name '*.adf' -o -name '*.idf' | sort) )
for rel in $files; do
  base=${rel%.*}
  args=()
  [ -f "$SRC/$base.args" ] && read -r -a args <"$SRC/$base.args"
  rm -f out.*
  "$BIN" --display=none "${args[@]}" --dump=out.dump --trace=out.trace --png=out.png \
    --wav=out.wav --gif=out.gif "$SRC/$rel" >out.stdout 2>out.stderr
  code=$?
  "$BIN" --display=none "${args[@]}" --canvas=full --png=out.full "$SRC/$rel" >/dev/null 2>&1
  line="$rel exit=$code"
  for kind in dump trace png wav gif full stdout; do
    if [ -f "out.$kind" ]; then
      line+=" $kind=$(sha256sum "out.$kind" | cut -c1-16)"
    else
      line+=" $kind=-"
    fi
  done
  echo "$line"
done
