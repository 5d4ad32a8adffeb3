#!/bin/bash
# The places that list the options agree: `ansiscope --help` (made from the option table
# the parser reads), the man page's OPTIONS section and the reference's option table name
# the same options, and each value list that --help gives (auto|off, vga|ega|none, ...) is
# the man page's and the reference's too.
# The man page renders without warnings, and every picture the README shows is in the tree.
# Usage: docs_options.sh BINARY SOURCE_DIR.
set -u
BIN=$1
SRC=$2
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"

"$BIN" --help >"$WORK/help.txt" || fail "--help exited $?"
grep -oE -- '--[a-z][a-z-]*[a-z]' "$WORK/help.txt" | sort -u >"$WORK/help.opts"

# The man page's options are the tagged paragraphs of its OPTIONS section.
sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$SRC/ansiscope.1" | grep -A1 '^\.TP' | grep -v '^\.TP' |
  sed 's/\\-/-/g' | grep -oE -- '--[a-z][a-z-]*[a-z]' | sort -u >"$WORK/man.opts"

# The reference's options are the first column of its option table.
grep -oE '^\| `--[a-z][a-z-]*[a-z]' "$SRC/docs/reference.md" | sed 's/^| `//' | sort -u >"$WORK/readme.opts"

[ -s "$WORK/help.opts" ] || fail "--help lists no options"
for source in man readme; do
  if ! diff -u "$WORK/help.opts" "$WORK/$source.opts" >"$WORK/$source.diff"; then
    fail "--help and the $source options differ (- only in --help, + only in $source):"
    grep -E '^[-+]--[a-z]' "$WORK/$source.diff"
  fi
done

# Value lists: --name=a|b|c in --help must appear the same in the man page.
grep -oE -- '--[a-z-]+=[a-z0-9:]+(\|[a-z0-9:]+)+' "$WORK/help.txt" | sort -u >"$WORK/help.values"
sed 's/\\fI//g; s/\\fP//g; s/\\-/-/g; s/^\.BR *//; s/ =/=/' "$SRC/ansiscope.1" |
  grep -oE -- '--[a-z-]+=[a-z0-9:]+(\|[a-z0-9:]+)+' | sort -u >"$WORK/man.values"
missing=$(comm -23 "$WORK/help.values" "$WORK/man.values")
[ -z "$missing" ] || fail "value lists of --help not in the man page: $missing"
# ... and the reference's row of the option gives the same words (`auto`, `off`).
while IFS='=' read -r name words; do
  row=$(grep -E "^\| \`$name\` \|" "$SRC/docs/reference.md" | cut -d'|' -f3)
  given=$(grep -oE '`[^`]+`' <<<"$row" | tr -d '`' | sort | tr '\n' ' ')
  wanted=$(tr '|' '\n' <<<"$words" | sort | tr '\n' ' ')
  [ "$given" = "$wanted" ] || fail "$name: --help gives $words, the reference's table: $given"
done <"$WORK/help.values"

if command -v groff >/dev/null 2>&1; then
  groff -man -ww -z "$SRC/ansiscope.1" 2>"$WORK/groff.err"
  [ -s "$WORK/groff.err" ] && fail "groff warns about the man page: $(cat "$WORK/groff.err")"
fi

# Pictures and pages the README links to exist.
grep -oE '\(docs/[A-Za-z0-9_.-]+\)' "$SRC/README.md" | tr -d '()' | sort -u | while read -r pic; do
  [ -f "$SRC/$pic" ] || echo "$pic"
done >"$WORK/missing.pics"
[ -s "$WORK/missing.pics" ] && fail "README pictures missing: $(tr '\n' ' ' <"$WORK/missing.pics")"

finish "--help, the man page and docs/reference.md list the same options"
