// Formats found by content in the page as by the native binary: AnsiScope.render of every
// art format (with its name and, where its content says what it is, without one) gives the
// native --png's picture, pixel for pixel (24-bit for Tundra); the live player and the
// player page's ?src= show an art file's picture, not its bytes as text; a pack is refused.
// Usage: node formats_test.mjs NATIVE_BINARY SOURCE_DIR WEB_BUILD_DIR
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as made from './made_files.mjs';
import { nativeArtPicture } from './native_outputs.mjs';
import { startServer } from './static_server.mjs';
import { launchChromium } from './chromium.mjs';

const [binary, sourceDir, webDir] = process.argv.slice(2);

let browser, server, tmpDir;

before(async () => {
  tmpDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ansiscope-formats-'));
  server = await startServer(path.join(webDir, 'site'), sourceDir);
  browser = await launchChromium(webDir);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmpDir) fs.rmSync(tmpDir, { recursive: true, force: true });
});

const fixture = (name) => fs.readFileSync(path.join(sourceDir, 'tests', 'fixtures', 'formats', name));
// An ADF whose font has a blank space, as every editor's has: found by its header.
const adf = Buffer.from(fixture('art.adf'));
adf.fill(0, 1 + 192 + 32 * 16, 1 + 192 + 32 * 16 + 16);

// Each served at /extra/NAME; byName: found only by its extension.
const cases = [
  { name: 'sauce80.bin', bytes: fixture('sauce80.bin'), format: 'BIN' },
  { name: 'nosauce.bin', bytes: fixture('nosauce.bin'), format: 'BIN', byName: true },
  { name: 'full.xb', bytes: fixture('full.xb'), format: 'XBin' },
  { name: 'blank.adf', bytes: adf, format: 'ADF' },
  { name: 'art.idf', bytes: fixture('art.idf'), format: 'IDF' },
  { name: 'art.pcb', bytes: fixture('art.pcb'), format: 'PCBoard', byName: true },
  { name: 'pcboard40', bytes: fixture('pcboard40'), format: 'PCBoard' },
  { name: 'art.avt', bytes: fixture('art.avt'), format: 'Avatar' },
  { name: 'art.tnd', bytes: fixture('art.tnd'), format: 'Tundra' },
  { name: 'pc.tnd', bytes: fixture('pc.tnd'), format: 'Tundra' },
];

function serve(name, bytes) {
  server.extra.set(name, bytes);
  const file = path.join(tmpDir, name);
  fs.writeFileSync(file, bytes);
  return { file, url: '/extra/' + name };
}

async function newPage() {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(server.base + '/src/tests/web/blank.html');
  await page.waitForFunction(() => window.AnsiScope);
  return page;
}

// The render's picture in the page, as plain arrays.
async function renderInPage(page, url, options) {
  return page.evaluate(async ({ url, options }) => {
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    try {
      const r = await AnsiScope.render(bytes, options);
      const p = r.picture;
      return {
        format: p.format, width: p.width, height: p.height,
        pixels: p.pixels ? Array.from(p.pixels) : null, rgb: p.rgb ? Array.from(p.rgb) : null,
        palette: Array.from(p.palette),
      };
    } catch (error) {
      return { error: String(error.message || error) };
    }
  }, { url, options });
}

function samePicture(web, native, what) {
  assert.deepEqual([web.width, web.height], [native.width, native.height], what + ': size');
  if (native.rgb) {
    assert.ok(web.rgb, what + ': a 24-bit picture');
    assert.ok(web.rgb.every((v, i) => v === native.rgb[i]), what + ': 24-bit pixels');
  } else {
    assert.ok(web.pixels.every((v, i) => v === native.pixels[i]), what + ': pixels');
    assert.deepEqual(web.palette, Array.from(native.palette), what + ': palette');
  }
}

describe('formats found by content in the page', () => {
  let page;
  before(async () => { page = await newPage(); });
  after(async () => { await page.close(); });

  test('AnsiScope.render draws each format as the native --png does', async (t) => {
    for (const c of cases) {
      await t.test(c.name, async () => {
        const { file, url } = serve(c.name, c.bytes);
        const native = nativeArtPicture(binary, file, [], tmpDir);
        const named = await renderInPage(page, server.base + url, { name: c.name });
        assert.equal(named.format, c.format, named.error);
        samePicture(named, native, 'with its name');
        const bare = await renderInPage(page, server.base + url, {});
        if (c.byName) {
          assert.equal(bare.format, 'text', 'without its name: text');
        } else {
          assert.equal(bare.format, c.format, 'without its name');
          samePicture(bare, native, 'without its name');
        }
      });
    }
    // A File knows its name; --cell-width and --scale reach the art's picture too.
    const { file, url } = serve('art.pcb', fixture('art.pcb'));
    const native = nativeArtPicture(binary, file, ['--cell-width=9', '--scale=2'], tmpDir);
    const web = await page.evaluate(async (url) => {
      const blob = await (await fetch(url)).blob();
      const r = await AnsiScope.render(new File([blob], 'art.pcb'), { cellWidth: 9, scale: 2 });
      return { format: r.picture.format, width: r.picture.width, height: r.picture.height,
        pixels: Array.from(r.picture.pixels), palette: Array.from(r.picture.palette) };
    }, server.base + url);
    samePicture(web, native, 'a File, 9 dots, scale 2');
    // A pack is found and said to be one, not drawn as its bytes.
    const pack = serve('pack.zip', made.zipStored([['a.ans', Buffer.from('a')]]));
    const refused = await renderInPage(page, server.base + pack.url, {});
    assert.match(refused.error || '', /ZIP pack/);
    assert.deepEqual(page.errors, []);
  });

  test('the player shows an art file, from open() and from ?src=', { timeout: 60000 }, async () => {
    const { file, url } = serve('full.xb', fixture('full.xb'));
    const native = nativeArtPicture(binary, file, ['--cell-width=9'], tmpDir);
    const shown = await page.evaluate(async (url) => {
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const canvas = document.createElement('canvas');
      document.body.appendChild(canvas);
      const player = await AnsiScope.open(canvas, bytes, { autoplay: true });
      const exitCode = await player.ended;
      const s = player.snapshot({ steady: true });
      player.stop();
      return { exitCode, width: s.width, height: s.height, pixels: Array.from(s.pixels) };
    }, server.base + url);
    assert.equal(shown.exitCode, 0);
    assert.deepEqual([shown.width, shown.height], [native.width, native.height]);
    assert.ok(shown.pixels.every((v, i) => v === native.pixels[i]), 'the player\'s picture');

    // A Tundra file of 24-bit colours: snapshot() gives them, as render() does.
    const tnd = serve('art.tnd', fixture('art.tnd'));
    const tndNative = nativeArtPicture(binary, tnd.file, ['--cell-width=9'], tmpDir);
    assert.ok(tndNative.rgb, 'the fixture is drawn in 24-bit colours');
    const tndShown = await page.evaluate(async (url) => {
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const canvas = document.createElement('canvas');
      document.body.appendChild(canvas);
      const player = await AnsiScope.open(canvas, bytes, { autoplay: true });
      await player.ended;
      const s = player.snapshot({ steady: true });
      player.stop();
      return { width: s.width, height: s.height, pixels: s.pixels, rgb: s.rgb && Array.from(s.rgb) };
    }, server.base + tnd.url);
    assert.equal(tndShown.pixels, null, 'no colour numbers for a 24-bit picture');
    samePicture(tndShown, tndNative, 'the player\'s 24-bit picture');

    const player = await browser.newPage({ viewport: { width: 1200, height: 720 } });
    player.errors = [];
    player.on('pageerror', (error) => player.errors.push(error.message));
    await player.goto(server.base + '/index.html?src=' + encodeURIComponent(tnd.url));
    await player.waitForFunction(() => window.ansiscopePage && window.ansiscopePage.player);
    await player.locator('#screen').click();
    await player.waitForFunction(() => window.ansiscopePage.player.state === 'ended', null, { timeout: 10000 });
    // The screen shows the file's 24-bit colours: its first cell's background, 000040.
    const colours = await player.evaluate(() => {
      const canvas = document.getElementById('screen');
      const c = document.createElement('canvas');
      c.width = canvas.width;
      c.height = canvas.height;
      const x = c.getContext('2d');
      x.drawImage(canvas, 0, 0);
      const data = x.getImageData(0, 0, c.width, c.height).data;
      const seen = new Set();
      for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
      return Array.from(seen);
    });
    assert.ok(colours.includes(0x000040), 'the 24-bit background of its first cell');
    assert.ok(colours.includes(0xff8000), 'the 24-bit foreground of its first cell');
    assert.deepEqual(player.errors, []);
    await player.close();
  });
});
