#!/usr/bin/env bash
# The web player's figures: the size of ansiscope.wasm and ansiscope.js (raw and gzip, the
# goal being under 300 KB gzip together), the time from page load to the first picture,
# and the CPU a page uses while its player waits and while it plays. Needs the web build
# and its browser driver (make web-test-deps); says so and stops otherwise.
# Usage: web.sh [BINARY] (the native binary is not used)
set -u
SRC=$(cd "$(dirname "$0")/.." && pwd)
WEB=${WEB_BUILD:-$SRC/build-web}
if [ ! -f "$WEB/site/ansiscope.wasm" ] || [ ! -f "$WEB/node/node_modules/playwright-core/package.json" ] ||
  [ ! -x /usr/bin/chromium ]; then
  echo "no web build with its browser driver in $WEB: make web-test-deps first"
  exit 0
fi
total=0
for f in ansiscope.wasm ansiscope.js; do
  raw=$(stat -c %s "$WEB/site/$f")
  packed=$(gzip -9c "$WEB/site/$f" | wc -c)
  total=$((total + packed))
  printf '%-16s %8d bytes, %7d gzip -9\n' "$f" "$raw" "$packed"
done
printf '%-16s %8s        %7d gzip -9 (%d%% of the 300 KB goal)\n' together '' "$total" $((total * 100 / 307200))
echo
exec node "$SRC/tests/web/measure.mjs" "$SRC" "$WEB"
