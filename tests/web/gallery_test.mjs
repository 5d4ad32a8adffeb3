// A gallery made by the native binary from a pack, a folder and a file, in Debian's
// chromium over http and from disk (file://): the index shows every piece with its fields
// (a hostile title as text), the filter narrows them, a thumbnail opens the piece's page,
// whose player plays to its end on the screen --png gives; next and previous go along the
// pieces; each piece's text mode, font and code page (SAUCE's, or the options') reach its
// player as they reach a native run; no page logs an error.
// Usage: node gallery_test.mjs NATIVE_BINARY SOURCE_DIR WEB_BUILD_DIR
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';

import * as made from './made_files.mjs';
import { nativeRun } from './native_outputs.mjs';
import { startServer } from './static_server.mjs';
import { launchChromium } from './chromium.mjs';

const [binary, , webDir] = process.argv.slice(2);

const ESC = '\x1b';
const HOSTILE_TITLE = '<script>alert("x")</script>\'';

// name in the site, bytes: a tune with a picture, plain pictures, the hostile record.
function piece(n, extra = '') {
  return made.latin1(`${ESC}[0;3${n % 8};4${(n + 3) % 8}mpiece ${n}\r\n${ESC}[1;33m` +
    '\xdb\xdb\xb1\xb0 '.repeat(n + 2) + extra);
}
const tune = `${ESC}[MT220 L16 C E G >C${'\x0e'}`;
const files = {
  'pack.zip': made.zipStored([['one.ans', piece(1, tune)], ['sub/two.ans', piece(2)]]),
  'folder/three.ans': piece(3),
  'folder/four.ans': Buffer.concat([piece(4), made.sauceRecord('Four', 'A. Artist', 'Crew')]),
  'hostile.ans': Buffer.concat([piece(5), made.sauceRecord(HOSTILE_TITLE, 'O\'Brien & "Co"', '<b>g</b>')]),
};
// The site's order: the pack, its folder, the folder (sorted), the plain files.
const order = [
  { stem: 'pieces/pack/one.ans', title: 'one.ans', file: 'one.ans' },
  { stem: 'pieces/pack_sub/two.ans', title: 'two.ans', file: 'two.ans' },
  { stem: 'pieces/folder/four.ans', title: 'Four', file: 'folder/four.ans' },
  { stem: 'pieces/folder/three.ans', title: 'three.ans', file: 'folder/three.ans' },
  { stem: 'pieces/files/hostile.ans', title: HOSTILE_TITLE, file: 'hostile.ans' },
];

let browser, server, tmpDir, site;

before(async () => {
  tmpDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ansiscope-gallery-'));
  for (const [name, bytes] of Object.entries(files)) {
    fs.mkdirSync(path.dirname(path.join(tmpDir, name)), { recursive: true });
    fs.writeFileSync(path.join(tmpDir, name), bytes);
  }
  // The members, as files of their own for --png.
  fs.writeFileSync(path.join(tmpDir, 'one.ans'), piece(1, tune));
  fs.writeFileSync(path.join(tmpDir, 'two.ans'), piece(2));
  site = path.join(tmpDir, 'site');
  execFileSync(binary, ['--gallery=' + site, '--jobs=2', ...['pack.zip', 'folder', 'hostile.ans']
    .map((name) => path.join(tmpDir, name))], { stdio: 'inherit' });
  server = await startServer(site, site);
  browser = await launchChromium(webDir, ['--autoplay-policy=no-user-gesture-required']);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmpDir) fs.rmSync(tmpDir, { recursive: true, force: true });
});

// A page whose errors, thrown or logged, are kept.
async function newPage() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  page.on('console', (message) => {
    if (message.type() === 'error') page.errors.push(message.text());
  });
  return page;
}

for (const [mode, base] of [['http', () => server.base + '/'], ['file://', () => pathToFileURL(site).href + '/']]) {
  describe(`the gallery over ${mode}`, () => {
    test('the index shows every piece with its fields, the hostile title as text', async () => {
      const page = await newPage();
      await page.goto(base() + 'index.html');
      const shown = await page.$$eval('#groups .piece', (items) => items.map((li) => ({
        title: li.querySelector('.title').textContent,
        href: li.querySelector('.title').getAttribute('href'),
        thumb: li.querySelector('img') && li.querySelector('img').naturalWidth,
      })));
      assert.deepEqual(shown.map((p) => p.title), order.map((p) => p.title));
      assert.deepEqual(shown.map((p) => p.href), order.map((p) => p.stem + '.html'));
      await page.waitForFunction(() => [...document.images].every((img) => img.complete && img.naturalWidth > 0));
      assert.deepEqual(await page.$$eval('h2', (h) => h.map((e) => e.textContent)), ['pack', 'pack/sub', 'folder', 'Files']);
      const hostile = page.locator('#groups .piece').nth(4);
      assert.equal(await hostile.locator('.author').textContent(), 'O\'Brien & "Co"');
      assert.equal(await hostile.locator('.group').textContent(), '<b>g</b>');
      assert.equal(await page.locator('b, #groups script').count(), 0);
      assert.equal(await page.locator('script').count(), 1, 'the gallery\'s own script only');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('the filter narrows the pieces, and clearing it shows them all again', async () => {
      const page = await newPage();
      await page.goto(base() + 'index.html');
      const titles = () => page.$$eval('#results .piece .title', (a) => a.map((e) => e.textContent));
      await page.fill('#filter', 'three');
      await page.waitForFunction(() => document.querySelectorAll('#results .piece').length === 1);
      assert.deepEqual(await titles(), ['three.ans']);
      assert.equal(await page.locator('#groups').isHidden(), true);
      await page.fill('#filter', 'artist four');  // every word, in any field
      await page.waitForFunction(() => document.querySelector('#results .title')?.textContent === 'Four');
      await page.fill('#filter', '<script>');
      await page.waitForFunction(() => document.querySelector('#results .title')?.textContent.startsWith('<script>'));
      assert.deepEqual(await titles(), [HOSTILE_TITLE]);
      assert.match(await page.locator('#matches').textContent(), /^1 of 5 pieces match/);
      await page.fill('#filter', 'nothing like it');
      await page.waitForFunction(() => document.getElementById('matches').textContent.startsWith('0 of 5'));
      await page.fill('#filter', '');
      assert.equal(await page.locator('#groups').isVisible(), true);
      assert.equal(await page.locator('#groups .piece').count(), 5);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('a thumbnail opens its page, whose player plays to its end as --png shows it', { timeout: 60000 }, async () => {
      const page = await newPage();
      await page.goto(base() + 'index.html');
      await page.locator('#groups .piece .thumb').first().click();
      await page.waitForURL(/pieces\/pack\/one\.ans\.html$/);
      assert.equal(await page.locator('#title').textContent(), 'one.ans');
      await page.waitForFunction(() => document.getElementById('player').player, null, { timeout: 20000 });
      const played = await page.evaluate(async () => {
        const player = document.getElementById('player').player;
        const exitCode = await player.ended;
        const snap = player.snapshot({ steady: true });
        return { exitCode, width: snap.width, height: snap.height, pixels: Array.from(snap.pixels),
          picture: document.getElementById('picture').naturalWidth, rate: player.sampleRate,
          sound: !!player.sound };
      });
      const native = nativeRun(binary, path.join(tmpDir, 'one.ans'), [], tmpDir);
      assert.equal(played.exitCode, native.exitCode);
      assert.deepEqual([played.width, played.height], [native.picture.width, native.picture.height]);
      const diff = played.pixels.findIndex((v, i) => v !== native.picture.pixels[i]);
      assert.equal(diff, -1, `the player's screen differs from --png at pixel ${diff}`);
      assert.equal(played.picture, 640, 'the whole picture shows');
      assert.equal(played.rate, 48000, 'its music plays at 48 kHz');
      assert.ok(played.sound, 'with sound');
      // The bytes to download are the piece's own.
      const href = await page.locator('#download').getAttribute('href');
      assert.equal(href, 'one.ans.orig');
      assert.deepEqual(fs.readFileSync(path.join(site, 'pieces/pack/one.ans.orig')), piece(1, tune));
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('next and previous go along the pieces, back goes to the pack', { timeout: 60000 }, async () => {
      const page = await newPage();
      await page.goto(base() + order[1].stem + '.html');
      for (let at = 2; at < order.length; ++at) {
        await page.locator('#next').click();
        await page.waitForURL(new RegExp(order[at].stem.replace(/\./g, '\\.') + '\\.html$'));
        assert.equal(await page.locator('#title').textContent(), order[at].title);
      }
      assert.equal(await page.locator('#next').count(), 0, 'the last piece has no next');
      await page.locator('#previous').click();
      await page.waitForURL(/three\.ans\.html$/);
      await page.keyboard.press('ArrowLeft');
      await page.waitForURL(/four\.ans\.html$/);
      await page.locator('#back').click();
      await page.waitForURL(/index\.html#g2$/);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  });
}

describe('the player takes the text mode, font and code page a native run takes', () => {
  // Rows past 25, the glyphs 80h-FFh, in each line's own colours.
  const lines = (n) => made.latin1(Array.from({ length: n }, (_, r) =>
    `${ESC}[0;3${r % 8};4${(r + 5) % 8}m` + String.fromCharCode(...Array.from({ length: 60 }, (_, c) =>
      0x80 + (r * 7 + c) % 128))).join('\r\n'));
  const cases = [
    { name: 'fifty.ans', bytes: Buffer.concat([lines(45), made.sauceRecord('Fifty', 'A', 'B', 'IBM VGA50')]), args: [] },
    { name: 'cyrillic.ans', bytes: Buffer.concat([lines(20), made.sauceRecord('Cyr', 'A', 'B', 'IBM VGA 866')]), args: [] },
    { name: 'ega.ans', bytes: Buffer.concat([lines(20), made.sauceRecord('EGA', 'A', 'B', 'IBM EGA')]), args: [] },
    { name: 'options.ans', bytes: lines(30), args: ['--text-mode=132x43', '--codepage=850'] },
  ];
  for (const c of cases) {
    test(c.name + (c.args.length ? ' ' + c.args.join(' ') : ''), { timeout: 60000 }, async () => {
      const dir = path.join(tmpDir, 'modes-' + c.name);
      fs.mkdirSync(dir);
      const file = path.join(dir, c.name);
      fs.writeFileSync(file, c.bytes);
      execFileSync(binary, ['--gallery=' + path.join(dir, 'site'), ...c.args, file], { stdio: 'inherit' });
      const page = await newPage();
      await page.goto(pathToFileURL(path.join(dir, 'site', 'pieces', 'files', c.name + '.html')).href);
      await page.waitForFunction(() => document.getElementById('player').player, null, { timeout: 20000 });
      const shown = await page.evaluate(async () => {
        const player = document.getElementById('player').player;
        await player.ended;
        const snap = player.snapshot({ steady: true });
        return { width: snap.width, height: snap.height, pixels: Array.from(snap.pixels) };
      });
      const native = nativeRun(binary, file, c.args, dir);
      assert.deepEqual([shown.width, shown.height], [native.picture.width, native.picture.height]);
      const diff = shown.pixels.findIndex((v, i) => v !== native.picture.pixels[i]);
      assert.equal(diff, -1, `the player's screen differs from --png at pixel ${diff}`);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }
});
