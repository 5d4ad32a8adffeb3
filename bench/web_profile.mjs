// Where AnsiScope.render spends its time on one file: Chromium's sampling profiler over
// ten renders (after one to warm up), each function's share of the samples. The
// WebAssembly functions have their names in a build linked with --profiling-funcs:
//   emcmake cmake -S web -B build-web-prof -G Ninja -DCMAKE_EXE_LINKER_FLAGS=--profiling-funcs
//   cmake --build build-web-prof && ln -s "$PWD/build-web/node" build-web-prof/node
// Usage: node web_profile.mjs SOURCE_DIR WEB_BUILD_DIR FILE
import fs from 'node:fs';
import path from 'node:path';

import { startServer } from '../tests/web/static_server.mjs';
import { launchChromium } from '../tests/web/chromium.mjs';

const [sourceDir, webDir, file] = process.argv.slice(2);

const server = await startServer(path.join(webDir, 'site'), sourceDir);
const browser = await launchChromium(webDir);
const page = await browser.newPage();
await page.goto(server.base + '/src/tests/web/blank.html');
await page.waitForFunction(() => window.AnsiScope !== undefined);
server.extra.set('art.ans', fs.readFileSync(file));
await page.evaluate(async () => {
  window.profiledBytes = new Uint8Array(await (await fetch('/extra/art.ans')).arrayBuffer());
  await window.AnsiScope.render(window.profiledBytes, { name: 'art.ans' });
});

const cdp = await page.context().newCDPSession(page);
await cdp.send('Profiler.enable');
await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
await cdp.send('Profiler.start');
const renderMs = await page.evaluate(async () => {
  const start = performance.now();
  for (let i = 0; i < 10; ++i) await window.AnsiScope.render(window.profiledBytes, { name: 'art.ans' });
  return (performance.now() - start) / 10;
});
const { profile } = await cdp.send('Profiler.stop');

// Each sample's function (its own time, not its callees').
const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
const shares = new Map();
for (const id of profile.samples) {
  const frame = nodes.get(id).callFrame;
  const name = frame.functionName || `(anonymous, ${frame.url.split('/').pop()})`;
  shares.set(name, (shares.get(name) || 0) + 1);
}
console.log(`${path.basename(file)}: ${renderMs.toFixed(2)} ms a render, profiled`);
for (const [name, count] of [...shares.entries()].sort((a, b) => b[1] - a[1]).slice(0, 25)) {
  console.log(`${((100 * count) / profile.samples.length).toFixed(1).padStart(5)}%  ${name}`);
}
await browser.close();
server.close();
