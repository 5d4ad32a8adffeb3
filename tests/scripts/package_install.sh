#!/bin/bash
# The .deb of `make package`, unpacked into a fresh directory as dpkg would install it:
# it holds the binary, the man page and the examples under /usr; it depends on runtime
# libraries only, each one a package this machine has; the installed binary prints the
# version and renders the installed demo headless exactly as the built binary does.
# Usage: package_install.sh BINARY SOURCE_DIR. Exit 77 when dpkg-deb, dpkg-shlibdeps,
# file or cpack is missing.
set -u
BIN=$1
SRC=$2
BUILD_DIR=$(dirname "$BIN")
for tool in dpkg-deb dpkg-shlibdeps file cpack; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed: skipped"; exit 77; }
done
[ -f "$BUILD_DIR/CPackConfig.cmake" ] || { echo "no CPackConfig.cmake in $BUILD_DIR: skipped"; exit 77; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
. "$(dirname "${BASH_SOURCE[0]}")/lib/check.sh"

if ! cpack --config "$BUILD_DIR/CPackConfig.cmake" -G DEB -B "$WORK/out" >"$WORK/cpack.log" 2>&1; then
  cat "$WORK/cpack.log"
  echo "FAIL: cpack"
  exit 1
fi
DEBS=("$WORK"/out/ansiscope_*.deb)
[ -f "${DEBS[0]}" ] || { cat "$WORK/cpack.log"; echo "FAIL: no ansiscope_*.deb"; exit 1; }
DEB=${DEBS[0]}
echo "package: $(basename "$DEB"), $(stat -c %s "$DEB") bytes"

# Dependencies: shared libraries only (lib*, zlib1g), each installed here.
DEPENDS=$(dpkg-deb -f "$DEB" Depends)
echo "Depends: $DEPENDS"
[ -n "$DEPENDS" ] || fail "no Depends field: dpkg-shlibdeps did not run"
IFS=',' read -ra ITEMS <<<"$DEPENDS"
for item in "${ITEMS[@]}"; do
  name=$(echo "$item" | sed -E 's/^ *//; s/[ (:].*$//')
  case "$name" in
    lib* | zlib1g) ;;
    *) fail "dependency '$name' is not a runtime library" ;;
  esac
  dpkg-query -W -f='${Status}\n' "$name" 2>/dev/null | grep -q 'install ok installed' ||
    fail "dependency '$name' is not installed on this machine"
done

# Every file lands under /usr, in its place.
dpkg-deb -c "$DEB" | awk '{print $6}' | grep -v '^\./usr/' | grep -v '^\./$' >"$WORK/outside"
[ -s "$WORK/outside" ] && fail "files outside /usr: $(tr '\n' ' ' <"$WORK/outside")"
ROOT="$WORK/root"
mkdir -p "$ROOT"
dpkg-deb -x "$DEB" "$ROOT" || fail "dpkg-deb -x"
for path in usr/bin/ansiscope usr/share/man/man1/ansiscope.1.gz usr/share/doc/ansiscope/README.md \
  usr/share/ansiscope/examples/demo.ans usr/share/ansiscope/examples/colours.ans \
  usr/share/ansiscope/examples/music.ans usr/share/ansiscope/examples/graphics.ans \
  usr/share/ansiscope/examples/animation.ans; do
  [ -f "$ROOT/$path" ] || fail "missing /$path"
done
[ -x "$ROOT/usr/bin/ansiscope" ] || fail "/usr/bin/ansiscope is not executable"
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$ROOT/usr/share/man/man1/ansiscope.1.gz" 2>"$WORK/man.err" | grep -q -- '--display' ||
    fail "the installed man page does not render: $(cat "$WORK/man.err")"
fi

# dpkg itself takes the package into an empty database of its own (the libraries are
# this machine's, so their dependencies are not looked for there).
if command -v dpkg >/dev/null 2>&1; then
  DROOT="$WORK/dpkg-root"
  mkdir -p "$DROOT/var/lib/dpkg/info" "$DROOT/var/lib/dpkg/updates"
  touch "$DROOT/var/lib/dpkg/status"
  if dpkg --root="$DROOT" --log=/dev/null --force-not-root --force-depends --force-script-chrootless \
    -i "$DEB" >"$WORK/dpkg.log" 2>&1; then
    dpkg --root="$DROOT" -s ansiscope 2>/dev/null | grep -q '^Status: install ok installed' ||
      fail "dpkg --root: the package is not recorded as installed"
    [ -x "$DROOT/usr/bin/ansiscope" ] || fail "dpkg --root: no /usr/bin/ansiscope"
  else
    fail "dpkg --root -i: $(tail -3 "$WORK/dpkg.log")"
  fi
fi

# The display module lands where the installed program looks for it, and its libraries
# and the packs' libarchive (both opened at run time) are among the dependencies.
MODULE=$(find "$ROOT/usr/lib" -name ansiscope-display.so 2>/dev/null | head -1)
[ -n "$MODULE" ] || fail "no ansiscope-display.so under /usr/lib"
for dep in libsdl2 libarchive; do
  grep -q "$dep" <<<"$DEPENDS" || fail "Depends names no $dep"
done
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$ROOT/usr/bin/ansiscope" --display=window \
  "$ROOT/usr/share/ansiscope/examples/demo.ans" 2>&1 >/dev/null)
grep -q 'display module' <<<"$out" && fail "the installed program does not find its module: $out"

# The installed binary runs: version, then a headless render of the installed demo.
INSTALLED="$ROOT/usr/bin/ansiscope"
[ "$("$INSTALLED" --version)" = "$("$BIN" --version)" ] ||
  fail "installed --version '$("$INSTALLED" --version)' differs from the build's"
"$INSTALLED" --display=none --dump="$WORK/installed.dump" --trace="$WORK/installed.trace" \
  "$ROOT/usr/share/ansiscope/examples/demo.ans"
rc=$?
[ $rc -eq 0 ] || fail "installed render exited $rc"
"$BIN" --display=none --dump="$WORK/built.dump" --trace="$WORK/built.trace" "$SRC/examples/demo.ans"
cmp -s "$WORK/installed.dump" "$WORK/built.dump" || fail "installed render's dump differs from the build's"
cmp -s "$WORK/installed.trace" "$WORK/built.trace" || fail "installed render's trace differs from the build's"
[ -s "$WORK/installed.trace" ] || fail "the demo's tune left an empty trace"
head -1 "$WORK/installed.dump" | grep -qx 'ansiscope-dump 1' || fail "the dump has no header"
if [ -e /usr/share/vgabios/vgabios.bin ] || [ -e /usr/share/consolefonts/default8x16.psf.gz ]; then
  "$INSTALLED" --display=none --png="$WORK/demo.png" "$ROOT/usr/share/ansiscope/examples/demo.ans" ||
    fail "installed --png exited $?"
  file "$WORK/demo.png" | grep -q 'PNG image data, 640 x 400' ||
    fail "installed --png: $(file "$WORK/demo.png")"
fi

# The web player goes in when the web build was made, and the installed program's
# galleries then hold it; without it they say how to add it.
WEB=$(sed -n 's/^ANSISCOPE_WEB_BUILD:PATH=//p' "$BUILD_DIR/CMakeCache.txt")
[ -n "$WEB" ] && WEB=$WEB/site  # what make web leaves to deploy
"$INSTALLED" --gallery="$WORK/site" "$ROOT/usr/share/ansiscope/examples" 2>"$WORK/gallery.err" ||
  fail "installed --gallery exited $?: $(cat "$WORK/gallery.err")"
if [ -n "$WEB" ] && [ -f "$WEB/ansiscope.js" ] && [ -f "$WEB/ansiscope.wasm" ]; then
  for f in ansiscope.js ansiscope.wasm; do
    cmp -s "$ROOT/usr/share/ansiscope/web/$f" "$WEB/$f" || fail "/usr/share/ansiscope/web/$f is not the web build's"
    cmp -s "$WORK/site/player/$f" "$WEB/$f" || fail "the installed program's gallery lacks player/$f"
  done
  grep -q '<ansi-scope' "$WORK/site/pieces/examples/demo.ans.html" || fail "the gallery's page has no player"
else
  [ -e "$ROOT/usr/share/ansiscope/web" ] && fail "web files installed with no web build"
  grep -q 'make web' "$WORK/site/pieces/examples/demo.ans.html" || fail "the gallery's page does not say make web"
fi

finish "package installs and runs"
