// AnsiScope.render in Debian's chromium against the native --png on one core: for each
// file, the best of RUNS renders in the page (after one to warm up) and the best of RUNS
// native runs pinned to one core (taskset), process start included, and their ratio.
// Usage: node web_render.mjs SOURCE_DIR WEB_BUILD_DIR NATIVE_BINARY CORE RUNS FILE...
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { startServer } from '../tests/web/static_server.mjs';
import { launchChromium } from '../tests/web/chromium.mjs';

const [sourceDir, webDir, native, core, runsText, ...files] = process.argv.slice(2);
const runs = Number(runsText);

const server = await startServer(path.join(webDir, 'site'), sourceDir);
const browser = await launchChromium(webDir);
const page = await browser.newPage();
await page.goto(server.base + '/src/tests/web/blank.html');
await page.waitForFunction(() => window.AnsiScope !== undefined);

const out = path.join(os.tmpdir(), `web-render-${process.pid}.png`);
for (const file of files) {
  const name = path.basename(file);
  server.extra.set(name, fs.readFileSync(file));
  const pageMs = await page.evaluate(async ({ url, times }) => {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    await window.AnsiScope.render(bytes, { name: 'art.ans' });
    let best = Infinity;
    for (let i = 0; i < times; ++i) {
      const start = performance.now();
      await window.AnsiScope.render(bytes, { name: 'art.ans' });
      best = Math.min(best, performance.now() - start);
    }
    return best;
  }, { url: '/extra/' + name, times: runs });
  let nativeMs = Infinity;
  for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    execFileSync('taskset', ['-c', core, native, '--display=none', '--png=' + out, file]);
    nativeMs = Math.min(nativeMs, Number(process.hrtime.bigint() - start) / 1e6);
  }
  const size = fs.statSync(file).size;
  console.log(`${name.padEnd(28)} ${String(size).padStart(9)} bytes: page ${pageMs.toFixed(2)} ms, ` +
    `native --png on one core ${nativeMs.toFixed(2)} ms = ${(pageMs / nativeMs).toFixed(2)}x (goal <= 1.5x)`);
}
fs.rmSync(out, { force: true });
await browser.close();
server.close();
