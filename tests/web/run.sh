#!/usr/bin/env bash
# The web player's tests in Debian's chromium (browser_test.mjs, or the script WEB_TEST
# names: gallery_test.mjs). Skipped (77) where the web build, chromium, node or
# playwright-core is missing: `make web-test-deps` brings them.
# Usage: run.sh NATIVE_BINARY SOURCE_DIR WEB_BUILD_DIR [SCREENSHOT.png]
set -u
BIN=$1
SRC=$2
WEB=$3
SHOT=${4:-}

skip() {
  echo "skipped: $*"
  exit 77
}
[ -f "$WEB/site/ansiscope.js" ] && [ -f "$WEB/site/ansiscope.wasm" ] || skip "no web build in $WEB/site (make web)"
[ -x /usr/bin/chromium ] || skip "chromium is not installed"
command -v node >/dev/null || skip "node is not installed"
[ -f "$WEB/node/node_modules/playwright-core/package.json" ] ||
  skip "playwright-core is not installed in $WEB/node (make web-test-deps)"
exec node "$SRC/tests/web/${WEB_TEST:-browser_test.mjs}" "$BIN" "$SRC" "$WEB" $SHOT
