// A gallery's index in Debian's chromium, from disk: the time to load its first page and
// the time the filter takes to narrow every piece to those of one word.
//   usage: node gallery_pages.mjs WEB_BUILD_DIR SITE_DIR WORD
import { createRequire } from 'node:module';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [webDir, site, word] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(webDir), 'node', 'package.json'));
const { chromium } = require('playwright-core');
const args = ['--disable-background-networking', '--no-first-run'];
if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
const started = Date.now();
await page.goto(pathToFileURL(path.join(site, 'index.html')).href, { waitUntil: 'load' });
const loaded = Date.now() - started;
const shown = await page.locator('#groups .piece').count();
const filtered = await page.evaluate(async (word) => {
  const input = document.getElementById('filter');
  const t0 = performance.now();
  input.value = word;
  input.dispatchEvent(new Event('input'));
  await new Promise((resolve) => {
    const check = () => (document.getElementById('matches').textContent ? resolve() : setTimeout(check, 1));
    check();
  });
  return { ms: performance.now() - t0, matches: document.getElementById('matches').textContent };
}, word);
console.log(`  in chromium from disk: the first index page (${shown} pieces) loads in ${loaded} ms;` +
  ` the filter "${word}" gives "${filtered.matches}" in ${filtered.ms.toFixed(0)} ms` +
  ' (its data loaded on the first key)');
await browser.close();
