// The web host in a real browser (Debian's chromium, driven by playwright-core): what
// AnsiScope.render gives against the native binary's --png, --wav and --trace; the live
// player and the element against render; keys, breaks, pauses and hostile files.
// Usage: node browser_test.mjs NATIVE_BINARY SOURCE_DIR WEB_BUILD_DIR [SCREENSHOT.png]
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import { nativeRun } from './native_outputs.mjs';
import { startServer } from './static_server.mjs';

const [binary, sourceDir, webDir, screenshotPath] = process.argv.slice(2);
const require = createRequire(path.join(path.resolve(webDir), 'node', 'package.json'));
const { chromium } = require('playwright-core');

let browser, server, tmpDir;

before(async () => {
  tmpDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ansiscope-web-'));
  server = await startServer(webDir, sourceDir);
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', '--autoplay-policy=no-user-gesture-required'];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmpDir) fs.rmSync(tmpDir, { recursive: true, force: true });
});

// A page with ansiscope.js that fails the test on any uncaught error in it.
async function newPage() {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(server.base + '/blank.html');
  await page.waitForFunction(() => window.AnsiScope);
  return page;
}

function filesUnder(dir, suffix) {
  const found = [];
  for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
    const full = path.join(dir, entry.name);
    if (entry.isDirectory()) found.push(...filesUnder(full, suffix));
    else if (entry.name.endsWith(suffix)) found.push(full);
  }
  return found.sort();
}

// The command-line options of a fixture (its .args file) as render options.
function fixtureArgs(file) {
  const argsFile = file.replace(/\.ans$/, '.args');
  return fs.existsSync(argsFile) ? fs.readFileSync(argsFile, 'utf8').trim().split(/\s+/) : [];
}

function optionsOf(args) {
  const options = {};
  for (const arg of args) {
    const [, name, value] = /^--([a-z-]+)=(.*)$/.exec(arg);
    options[name.replace(/-([a-z])/g, (m, c) => c.toUpperCase())] = value;
  }
  return options;
}

const examples = filesUnder(path.join(sourceDir, 'examples'), '.ans');
const fixtures = filesUnder(path.join(sourceDir, 'tests', 'fixtures'), '.ans')
  .filter((file) => !fixtureArgs(file).includes('--info'));
const cases = [...examples, ...fixtures].map((file) => ({
  file,
  name: path.relative(sourceDir, file),
  args: fixtureArgs(file),
}));

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

describe('render in the page gives what the native binary writes', () => {
  let page;
  before(async () => { page = await newPage(); });
  after(async () => { await page.close(); });

  for (const c of cases) {
    test(c.name, async () => {
      const native = nativeRun(binary, c.file, c.args, tmpDir);
      const web = await page.evaluate(async ({ url, options }) => {
        const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
        const r = await AnsiScope.render(bytes, options);
        return { exitCode: r.exitCode, width: r.picture.width, height: r.picture.height,
          pixels: Array.from(r.picture.pixels), trace: r.trace, samples: Array.from(r.samples) };
      }, { url: server.base + '/src/' + c.name, options: optionsOf(c.args) });
      assert.equal(web.exitCode, native.exitCode, 'exit code');
      assert.deepEqual([web.width, web.height], [native.picture.width, native.picture.height], 'picture size');
      const pixel = firstDifference(web.pixels, native.picture.pixels);
      assert.equal(pixel, -1, `picture differs first at pixel ${pixel}`);
      assert.deepEqual(web.trace, native.trace, 'trace');
      assert.equal(web.samples.length, native.samples.length, 'sample count');
      const sample = firstDifference(web.samples, native.samples);
      assert.equal(sample, -1, `samples differ first at ${sample}: ${web.samples[sample]} != ${native.samples[sample]}`);
      assert.deepEqual(page.errors, []);
    });
  }
});
