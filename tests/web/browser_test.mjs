// The web host in a real browser (Debian's chromium, driven by playwright-core): what
// AnsiScope.render gives against the native binary's --png, --wav and --trace; the live
// player and the element against render; keys, breaks, pauses, the page in the background,
// hostile files.
// Usage: node browser_test.mjs NATIVE_BINARY SOURCE_DIR WEB_BUILD_DIR [SCREENSHOT.png]
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';

import * as made from './made_files.mjs';
import { nativeRun } from './native_outputs.mjs';
import { startServer } from './static_server.mjs';
import { launchChromium } from './chromium.mjs';

const [binary, sourceDir, webDir, screenshotPath] = process.argv.slice(2);

let browser, server, tmpDir;

before(async () => {
  tmpDir = fs.mkdtempSync(path.join(os.tmpdir(), 'ansiscope-web-'));
  server = await startServer(path.join(webDir, 'site'), sourceDir);
  browser = await launchChromium(webDir, ['--autoplay-policy=no-user-gesture-required']);
});

after(async () => {
  if (browser) await browser.close();
  if (server) await server.close();
  if (tmpDir) fs.rmSync(tmpDir, { recursive: true, force: true });
});

// A page with ansiscope.js; its uncaught errors are kept to be checked.
async function newPage(url = '/src/tests/web/blank.html') {
  const page = await browser.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error.message));
  await page.goto(server.base + url);
  await page.waitForFunction(() => window.AnsiScope);
  return page;
}

// A made file: served to the page at /extra/NAME and written for the native binary.
function serve(name, bytes) {
  server.extra.set(name, bytes);
  const file = path.join(tmpDir, name);
  fs.writeFileSync(file, bytes);
  return { file, url: '/extra/' + name };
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

// The command-line options of a fixture (its .args file).
function fixtureArgs(file) {
  const argsFile = file.replace(/\.ans$/, '.args');
  return fs.existsSync(argsFile) ? fs.readFileSync(argsFile, 'utf8').trim().split(/\s+/) : [];
}

// Command-line options as the page's options object.
function optionsOf(args) {
  const options = {};
  for (const arg of args) {
    const [, name, value] = /^--([a-z-]+)=(.*)$/.exec(arg);
    options[name.replace(/-([a-z])/g, (m, c) => c.toUpperCase())] = value;
  }
  return options;
}

const sha256 = (data) => crypto.createHash('sha256').update(data).digest('hex');

function firstDifference(a, b) {
  const n = Math.min(a.length, b.length);
  for (let i = 0; i < n; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : n;
}

// In the page: a render, with digests of its picture and samples (the arrays come back
// only when asked for, to show where they differ).
async function renderInPage(page, url, options, whole = false) {
  return page.evaluate(async ({ url, options, whole }) => {
    const hex = async (view) => Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', view)),
      (b) => b.toString(16).padStart(2, '0')).join('');
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const r = await AnsiScope.render(bytes, options);
    return {
      exitCode: r.exitCode, width: r.picture.width, height: r.picture.height, trace: r.trace,
      sampleCount: r.samples.length, pixelsHash: await hex(r.picture.pixels),
      samplesHash: await hex(new Uint8Array(r.samples.buffer)),
      pixels: whole ? Array.from(r.picture.pixels) : null,
      samples: whole ? Array.from(r.samples) : null,
    };
  }, { url, options, whole });
}

// ---- render against the native binary --------------------------------------------------

const renderCases = [
  ...filesUnder(path.join(sourceDir, 'examples'), '.ans'),
  ...filesUnder(path.join(sourceDir, 'tests', 'fixtures'), '.ans')
    .filter((file) => !fixtureArgs(file).includes('--info')),
].map((file) => ({
  name: path.relative(sourceDir, file), file, url: '/src/' + path.relative(sourceDir, file),
  args: fixtureArgs(file),
}));

describe('render in the page gives what the native binary writes', () => {
  let page;
  before(async () => {
    page = await newPage();
    for (const seed of [1, 2, 3]) {
      const { file, url } = serve(`hostile_${seed}.ans`, made.hostile(seed, 6000));
      renderCases.push({ name: `hostile bytes, seed ${seed}`, file, url, args: [] });
    }
    const { file, url } = serve('tune_wait.ans', made.tuneWait);
    renderCases.push({ name: 'Esc typed by --keys in a music wait', file, url, args: ['--keys=esc@20'] });
    renderCases.push({ name: 'a render at 2400 baud on EGA', file: path.join(sourceDir, 'examples/graphics.ans'),
      url: '/src/examples/graphics.ans', args: ['--adapter=ega', '--baud=2400'] });
    // Text modes: from SAUCE (80x50, 132 columns, a code page) and as asked.
    for (const [name, bytes, argsList] of [
      ['vga50.ans', made.vga50, [[], ['--cell-width=9', '--aspect=4:3'], ['--canvas=full']]],
      ['columns132.ans', made.columns132, [[], ['--aspect=4:3'], ['--text-mode=80x25']]],
      ['cyrillic.ans', made.cyrillic, [[], ['--adapter=ega'], ['--codepage=850', '--text-mode=80x50']]],
      ['plain.ans', made.plainScreen, [['--text-mode=40x25'], ['--text-mode=132x50'], ['--adapter=ega'],
        ['--text-mode=160x30:14', '--codepage=737']]],
    ]) {
      const served = serve(name, bytes);
      for (const args of argsList) renderCases.push({ name: `${name} ${args.join(' ')}`, ...served, args });
    }
    // The whole drawing, as --canvas=full --png draws it, in every picture option.
    const tall = { file: path.join(sourceDir, 'examples/tall.ans'), url: '/src/examples/tall.ans' };
    for (const args of [['--canvas=full'], ['--canvas=full', '--scale=2', '--cell-width=9', '--aspect=4:3'],
      ['--canvas=full', '--ice=on', '--cell-width=8'], ['--scale=3'], ['--aspect=square', '--scale=2']]) {
      renderCases.push({ name: 'examples/tall.ans ' + args.join(' '), ...tall, args });
    }
  });
  after(async () => { await page.close(); });

  test('every case', async (t) => {
    for (const c of renderCases) {
      await t.test(c.name, async () => {
        const native = nativeRun(binary, c.file, c.args, tmpDir);
        let web = await renderInPage(page, server.base + c.url, optionsOf(c.args));
        assert.equal(web.exitCode, native.exitCode, 'exit code');
        assert.deepEqual(web.trace, native.trace, 'trace');
        assert.deepEqual([web.width, web.height], [native.picture.width, native.picture.height], 'picture size');
        assert.equal(web.sampleCount, native.samples.length, 'sample count');
        const samplesSame = web.samplesHash === sha256(Buffer.from(native.samples.buffer));
        const pixelsSame = web.pixelsHash === sha256(native.picture.pixels);
        if (!samplesSame || !pixelsSame) {
          web = await renderInPage(page, server.base + c.url, optionsOf(c.args), true);
          const pixel = firstDifference(web.pixels, native.picture.pixels);
          assert.equal(pixel, -1, `picture differs first at pixel ${pixel}`);
          const s = firstDifference(web.samples, native.samples);
          assert.equal(s, -1, `samples differ first at ${s}: ${web.samples[s]} != ${native.samples[s]}`);
        }
      });
    }
    assert.deepEqual(page.errors, []);
  });

  test('options by the command line names, refused by name when wrong', async () => {
    const outcome = await page.evaluate(async () => {
      const bytes = new TextEncoder().encode('hi');
      const refusal = async (options) => {
        try {
          await AnsiScope.render(bytes, options);
          return 'accepted';
        } catch (e) {
          return e.message;
        }
      };
      return {
        baud: await refusal({ baud: 5 }),
        unknown: await refusal({ png: 'x.png' }),
        playerCanvas: await AnsiScope.open(document.createElement('canvas'), bytes, { canvas: 'full' })
          .then(() => 'accepted', (e) => e.message),
        iceBad: await refusal({ ice: 'maybe' }),
        pending: await refusal({ musicEnd: 'stop', ice: 'on', aspect: 'square', 'cell-width': 9 }),
        sauce: await AnsiScope.sauce(bytes),
      };
    });
    assert.match(outcome.baud, /--baud/);
    assert.match(outcome.unknown, /unknown option png/);
    assert.match(outcome.playerCanvas, /option canvas is for render/);
    assert.match(outcome.iceBad, /--ice/);
    assert.equal(outcome.pending, 'accepted');
    assert.equal(outcome.sauce, null);
  });

  test('the SAUCE record as plain text', async () => {
    const record = await page.evaluate(async () =>
      AnsiScope.sauce(new Uint8Array(await (await fetch('/src/tests/fixtures/sauce/with_comments.ans')).arrayBuffer())));
    assert.equal(record.title, 'Caf\u00e9 box');
    assert.equal(record.author, 'tester');
    assert.deepEqual(record.comments, ['drawn for the tests', 'second line \u2190[31m stays text']);
  });
});

describe('a browser without WebAssembly SIMD', () => {
  test('is told so when it renders, in one line', async () => {
    const page = await browser.newPage();
    // As such a browser answers: no module with a v128 validates.
    await page.addInitScript(() => {
      const validate = WebAssembly.validate;
      WebAssembly.validate = (bytes) => !new Uint8Array(bytes).includes(123) && validate(bytes);
    });
    await page.goto(server.base + '/src/tests/web/blank.html');
    await page.waitForFunction(() => window.AnsiScope);
    const message = await page.evaluate(async () => {
      try {
        await AnsiScope.render(new Uint8Array([65]));
        return 'rendered';
      } catch (e) {
        return e.message;
      }
    });
    assert.match(message, /^ansiscope: this browser runs no WebAssembly SIMD/);
    await page.close();
  });
});

// ---- the live player --------------------------------------------------------------------

// In the page: opens a player on a new canvas (window.players[id]), its start time kept.
async function openPlayer(page, id, url, options) {
  await page.evaluate(async ({ id, url, options }) => {
    window.players = window.players || {};
    const canvas = document.createElement('canvas');
    canvas.id = id;
    document.body.appendChild(canvas);
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const player = await AnsiScope.open(canvas, bytes, options);
    player.openedAt = performance.now();
    player.ended.then((code) => { player.exitCode = code; player.endedAt = performance.now(); });
    window.players[id] = player;
  }, { id, url, options });
}

// Waits for the player's end; its exit code, the seconds it ran and its steady screen
// against a render of the same file (-1: the same picture).
async function endOf(page, id, url, renderOptions, timeout = 30000) {
  await page.waitForFunction((id) => window.players[id].endedAt !== undefined, id, { timeout });
  return page.evaluate(async ({ id, url, renderOptions }) => {
    const player = window.players[id];
    const snap = player.snapshot({ steady: true });
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    const r = await AnsiScope.render(bytes, renderOptions);
    let diff = snap.pixels.length === r.picture.pixels.length ? -1 : 0;
    for (let i = 0; i < snap.pixels.length && diff < 0; ++i) if (snap.pixels[i] !== r.picture.pixels[i]) diff = i;
    return { exitCode: player.exitCode, seconds: (player.endedAt - player.openedAt) / 1000,
      renderExitCode: r.exitCode, diff, size: [snap.width, snap.height] };
  }, { id, url, renderOptions });
}

describe('the live player', () => {
  test('elements with autoplay end on the screen and exit code of render', { timeout: 90000 }, async () => {
    const page = await newPage();
    const hostile = serve('live_hostile.ans', made.hostile(6, 4000, false));
    const cases = [
      ...filesUnder(path.join(sourceDir, 'examples'), '.ans').map((f) => '/src/' + path.relative(sourceDir, f)),
      '/src/tests/fixtures/graphics/ega_screen.ans', '/src/tests/fixtures/music/two_pieces.ans',
      '/src/tests/fixtures/canvas/tall_100.ans', hostile.url,
    ].map((url, i) => ({ id: 'e' + i, url, attrs: url.includes('ega_screen') ? { adapter: 'ega' } : {} }));
    // Text modes by the attributes: 132 columns, and code page 850 in 50 rows.
    const plain = serve('live_plain.ans', made.plainScreen);
    cases.push({ id: 'wide', url: plain.url, attrs: { 'text-mode': '132x25' } });
    cases.push({ id: 'page850', url: plain.url, attrs: { 'text-mode': '80x50', codepage: '850' } });
    // One with 9-dot cells and the line paced at 14400 baud: 2471 bytes take 1.7 s.
    cases.push({ id: 'paced', url: '/src/examples/colours.ans', attrs: { baud: '14400', 'cell-width': '9' } });
    const results = await page.evaluate(async (cases) => {
      const ended = cases.map((c) => new Promise((resolve) => {
        const element = document.createElement('ansi-scope');
        element.id = c.id;
        element.setAttribute('cell-width', '8');
        for (const [name, value] of Object.entries(c.attrs)) element.setAttribute(name, value);
        element.setAttribute('autoplay', '');
        element.setAttribute('src', c.url);
        const started = performance.now();
        element.addEventListener('ended', (event) => resolve({ element, exitCode: event.detail.exitCode,
          seconds: (performance.now() - started) / 1000 }));
        element.addEventListener('error', (event) => resolve({ element, error: String(event.detail.error) }));
        document.body.appendChild(element);
      }));
      const out = [];
      for (const [i, done] of ended.entries()) {
        const r = await done;
        if (r.error) { out.push({ error: r.error }); continue; }
        const options = Object.assign({ cellWidth: cases[i].attrs['cell-width'] || 8 },
          cases[i].attrs.adapter ? { adapter: cases[i].attrs.adapter } : {});
        if (cases[i].attrs.baud) options.baud = cases[i].attrs.baud;
        if (cases[i].attrs['text-mode']) options.textMode = cases[i].attrs['text-mode'];
        if (cases[i].attrs.codepage) options.codepage = cases[i].attrs.codepage;
        const snap = r.element.player.snapshot({ steady: true });
        const bytes = new Uint8Array(await (await fetch(cases[i].url)).arrayBuffer());
        const rendered = await AnsiScope.render(bytes, options);
        let diff = snap.pixels.length === rendered.picture.pixels.length ? -1 : 0;
        for (let p = 0; p < snap.pixels.length && diff < 0; ++p) if (snap.pixels[p] !== rendered.picture.pixels[p]) diff = p;
        out.push({ url: cases[i].url, exitCode: r.exitCode, renderExitCode: rendered.exitCode, diff,
          seconds: r.seconds, runSeconds: rendered.samples.length / 48000, rate: r.element.player.sampleRate });
      }
      return out;
    }, cases);
    for (const r of results) {
      assert.equal(r.error, undefined, r.error);
      assert.equal(r.exitCode, r.renderExitCode, `${r.url}: exit code`);
      assert.equal(r.diff, -1, `${r.url}: the live screen differs from render at pixel ${r.diff}`);
      assert.equal(r.rate, 48000, `${r.url}: the sound runs at 48 kHz`);
      // Real time: the run lasts as long as its music and pauses, in virtual time.
      assert.ok(r.seconds >= r.runSeconds - 0.1, `${r.url}: ended after ${r.seconds} s, ran ${r.runSeconds} s`);
    }
    const paced = results[results.length - 1];
    assert.ok(paced.seconds >= 1.6, `2471 bytes at 14400 baud took ${paced.seconds} s`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the live sound is the samples of render, tick for tick', { timeout: 60000 }, async () => {
    const page = await newPage();
    const files = ['/src/tests/fixtures/wav/notes.ans', '/src/tests/fixtures/music/two_pieces.ans',
      '/src/examples/demo.ans'];
    const results = await page.evaluate(async (files) => Promise.all(files.map(async (url) => {
      const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
      const canvas = document.createElement('canvas');
      document.body.appendChild(canvas);
      const player = await AnsiScope.open(canvas, bytes, { autoplay: false });
      // What the page hands the audio worklet, sample by sample from the run's start.
      const heard = [];
      const port = player.sound.node.port;
      const post = port.postMessage.bind(port);
      port.postMessage = (message, transfer) => {
        if (message.type === 'samples') heard.push({ start: message.start, data: message.data.slice() });
        post(message, transfer);
      };
      player.resume();
      await player.ended;
      const rendered = (await AnsiScope.render(bytes, {})).samples;
      const live = new Int16Array(rendered.length);
      let covered = 0;
      for (const chunk of heard) {
        for (let i = 0; i < chunk.data.length && chunk.start + i < live.length; ++i) live[chunk.start + i] = chunk.data[i];
        covered = Math.max(covered, Math.min(live.length, chunk.start + chunk.data.length));
      }
      // The render ends with the run; the live run's last samples come as it ends.
      const end = rendered.length - 64;
      let diff = -1;
      for (let i = 0; i < end && diff < 0; ++i) if (live[i] !== rendered[i]) diff = i;
      const sounding = rendered.some((v) => v !== 0);
      return { url, diff, covered, end, sounding };
    })), files);
    for (const r of results) {
      assert.ok(r.sounding, `${r.url} has sound`);
      assert.ok(r.covered >= r.end, `${r.url}: the live run gave ${r.covered} of ${r.end} samples`);
      assert.equal(r.diff, -1, `${r.url}: the live sound differs from render at sample ${r.diff}`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('Esc in a music wait stops the tune; Ctrl+C there ends the program', { timeout: 60000 }, async () => {
    const page = await newPage();
    const tune = serve('esc_tune.ans', made.tuneWait);
    await openPlayer(page, 'esc', tune.url, { cellWidth: 8 });
    await openPlayer(page, 'brk', tune.url, { cellWidth: 8 });
    await page.waitForTimeout(1000);
    await page.locator('#esc').press('Escape');
    await page.locator('#brk').press('Control+c');
    const esc = await endOf(page, 'esc', tune.url, { cellWidth: 8, keys: 'esc@20' }, 10000);
    // A break during the wait: the program's own end, ^C on the screen, exit code 255.
    const brk = await endOf(page, 'brk', tune.url, { cellWidth: 8, keys: 'break@20' }, 10000);
    assert.equal(esc.exitCode, 0);
    assert.equal(esc.diff, -1, `the screen after Esc differs from render at ${esc.diff}`);
    assert.ok(esc.seconds < 6, `the 14 s tune was cut short: ${esc.seconds} s`);
    assert.equal(brk.exitCode, 255);
    assert.equal(brk.diff, -1, `the screen after Ctrl+C differs from render at ${brk.diff}`);
    assert.ok(brk.seconds < 6, `the break ended the run: ${brk.seconds} s`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('two breaks end a pause at once; key() types by name', { timeout: 60000 }, async () => {
    const page = await newPage();
    const pause = serve('long_pause.ans', made.longPause);
    const tune = serve('key_tune.ans', made.tuneWait);
    await openPlayer(page, 'p', pause.url, { audio: 'off', cellWidth: 8 });
    await openPlayer(page, 'k', tune.url, { cellWidth: 8 });
    await page.waitForTimeout(500);
    await page.locator('#p').press('Control+c');
    await page.locator('#p').press('Control+c');
    const unknown = await page.evaluate(() => {
      window.players.k.key('esc');
      try {
        window.players.k.key('no-such-key');
        return 'typed';
      } catch (e) {
        return e.message;
      }
    });
    const p = await endOf(page, 'p', pause.url, { cellWidth: 8, keys: 'break@1,break@1' }, 10000);
    const k = await endOf(page, 'k', tune.url, { cellWidth: 8, keys: 'esc@20' }, 10000);
    assert.equal(p.exitCode, 255);
    assert.equal(p.diff, -1);
    assert.ok(p.seconds < 5, `the minute's pause ended at the breaks: ${p.seconds} s`);
    assert.equal(k.exitCode, 0);
    assert.ok(k.seconds < 6);
    assert.match(unknown, /no key named no-such-key/);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('pause() stops the run\'s time and its sound; resume() goes on', { timeout: 60000 }, async () => {
    const page = await newPage();
    const pause = serve('short_pause.ans', made.shortPause);
    await openPlayer(page, 'sound', pause.url, { cellWidth: 8 });
    await openPlayer(page, 'quiet', pause.url, { cellWidth: 8, audio: 'off' });
    await page.waitForTimeout(300);
    const during = await page.evaluate(async () => {
      for (const player of Object.values(window.players)) player.pause();
      await new Promise((resolve) => setTimeout(resolve, 1500));
      const states = Object.values(window.players).map((player) => player.state);
      const context = window.players.sound.sound.ctx.state;
      for (const player of Object.values(window.players)) player.resume();
      return { states, context };
    });
    assert.deepEqual(during.states, ['paused', 'paused']);
    assert.equal(during.context, 'suspended');
    for (const id of ['sound', 'quiet']) {
      const r = await endOf(page, id, pause.url, { cellWidth: 8 }, 10000);
      assert.equal(r.exitCode, 0);
      assert.equal(r.diff, -1);
      // 1.5 s of pause and 1.5 s paused.
      assert.ok(r.seconds >= 2.9, `${id}: ended after ${r.seconds} s`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a page in the background pauses its player and silences it', { timeout: 60000 }, async () => {
    const page = await newPage();
    const tune = serve('hidden_tune.ans', made.tuneWait);
    await openPlayer(page, 'h', tune.url, { cellWidth: 8 });
    await page.waitForTimeout(300);
    const hidden = await page.evaluate(async () => {
      let hiddenNow = true;
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => hiddenNow });
      document.dispatchEvent(new Event('visibilitychange'));
      await new Promise((resolve) => setTimeout(resolve, 500));
      const player = window.players.h;
      const seen = { state: player.state, context: player.sound.ctx.state };
      hiddenNow = false;
      document.dispatchEvent(new Event('visibilitychange'));
      seen.after = player.state;
      player.stop();
      return seen;
    });
    assert.deepEqual(hidden, { state: 'paused', context: 'suspended', after: 'playing' });
    const r = await endOf(page, 'h', tune.url, { cellWidth: 8, keys: 'break@1,break@1' }, 10000);
    assert.equal(r.exitCode, 255, 'stop() ends the run as two breaks do');
    const closed = await page.evaluate(() => window.players.h.sound);
    assert.equal(closed, null, 'stop() lets the sound go');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('without autoplay one click on the screen starts the run', { timeout: 30000 }, async () => {
    const page = await newPage();
    const pause = serve('click_pause.ans', made.shortPause);
    await openPlayer(page, 'c', pause.url, { cellWidth: 8, autoplay: false });
    await page.waitForTimeout(300);
    assert.equal(await page.evaluate(() => window.players.c.state), 'ready');
    await page.locator('#c').click();
    assert.equal(await page.evaluate(() => window.players.c.state), 'playing');
    const r = await endOf(page, 'c', pause.url, { cellWidth: 8 }, 10000);
    assert.equal(r.exitCode, 0);
    assert.equal(r.diff, -1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the canvas holds its device pixels, the picture by whole multiples', { timeout: 30000 }, async () => {
    const page = await browser.newPage({ viewport: { width: 1600, height: 1200 } });
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    await page.goto(server.base + '/src/tests/web/blank.html');
    await page.waitForFunction(() => window.AnsiScope);
    const cases = [
      // 640x480 in 1440x1080: twice, at 80,60. 720x400 square: twice, at 0,140.
      { url: '/src/examples/graphics.ans', options: {}, rect: [80, 60, 2] },
      { url: '/src/examples/colours.ans', options: { aspect: 'square', cellWidth: 9 }, rect: [0, 140, 2] },
    ];
    const results = await page.evaluate(async (cases) => {
      const out = [];
      for (const c of cases) {
        const canvas = document.createElement('canvas');
        canvas.style.width = '1440px';
        canvas.style.height = '1080px';
        document.body.appendChild(canvas);
        const bytes = new Uint8Array(await (await fetch(c.url)).arrayBuffer());
        const player = await AnsiScope.open(canvas, bytes, Object.assign({ audio: 'off' }, c.options));
        await player.ended;
        await new Promise((resolve) => setTimeout(resolve, 300));
        // The cursor and the blink turn by themselves: a pixel may show either phase.
        const snap = player.snapshot({ steady: true });
        const before = player.snapshot();
        const rgba = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const afterward = player.snapshot();
        const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
          0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
        const [x0, y0, scale] = c.rect;
        let wrong = 0;
        for (let y = 0; y < canvas.height; ++y) {
          for (let x = 0; x < canvas.width; ++x) {
            const sx = Math.floor((x - x0) / scale), sy = Math.floor((y - y0) / scale);
            const inside = x >= x0 && y >= y0 && sx < snap.width && sy < snap.height;
            const at = sy * snap.width + sx;
            const i = (y * canvas.width + x) * 4;
            const got = (rgba[i] << 16) | (rgba[i + 1] << 8) | rgba[i + 2];
            if (!inside) {
              if (got !== 0) ++wrong;
            } else if (palette[snap.pixels[at]] !== got && palette[before.pixels[at]] !== got &&
                       palette[afterward.pixels[at]] !== got) {
              ++wrong;
            }
          }
        }
        out.push({ url: c.url, size: [canvas.width, canvas.height], wrong });
        player.stop();
      }
      return out;
    }, cases);
    for (const r of results) {
      assert.deepEqual(r.size, [1440, 1080], `${r.url}: the canvas's device pixels`);
      assert.equal(r.wrong, 0, `${r.url}: ${r.wrong} device pixels differ from the picture at whole multiples`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('scrolling back shows the rows that scrolled off the top', { timeout: 30000 }, async () => {
    const page = await newPage();
    const lines = serve('sixty.ans', made.sixtyLines);
    const first = serve('first.ans', made.firstScreen);
    await openPlayer(page, 's', lines.url, { cellWidth: 8, audio: 'off' });
    await endOf(page, 's', lines.url, { cellWidth: 8 });
    const r = await page.evaluate(async (firstUrl) => {
      const player = window.players.s;
      const went = player.scrollBack(1000);
      const back = player.snapshot({ steady: true });
      const bytes = new Uint8Array(await (await fetch(firstUrl)).arrayBuffer());
      const expected = (await AnsiScope.render(bytes, { cellWidth: 8 })).picture.pixels;
      player.scrollBack(0);
      const live = player.snapshot({ steady: true });
      return { went, same: back.pixels.every((v, i) => v === expected[i]),
        liveDiffers: live.pixels.some((v, i) => v !== back.pixels[i]) };
    }, first.url);
    assert.deepEqual(r, { went: 35, same: true, liveDiffers: true });
    await page.close();
  });

  test('a view scrolled back stays on its rows while more come; End brings it back', { timeout: 30000 }, async () => {
    const page = await newPage();
    const lines = serve('lines_pause.ans', made.linesPauseLines);
    await openPlayer(page, 'v', lines.url, { cellWidth: 8, audio: 'off' });
    await page.waitForTimeout(700);  // in the first pause: 15 rows scrolled off
    const r = await page.evaluate(async () => {
      const player = window.players.v;
      const went = player.scrollBack(10);
      const before = player.snapshot({ steady: true });
      const statusBefore = player.status;
      await new Promise((resolve) => setTimeout(resolve, 1800));  // the 30 rows come
      const after = player.snapshot({ steady: true });
      return { went, statusBefore, statusAfter: player.status, back: player.scrolledBack,
        same: after.pixels.every((v, i) => v === before.pixels[i]) };
    });
    assert.equal(r.went, 10);
    assert.equal(r.statusBefore, 'rows 6-30 of 40, End: live');
    assert.equal(r.statusAfter, 'rows 6-30 of 70, End: live');
    assert.equal(r.back, 40, 'ten rows back, and the thirty that came since');
    assert.ok(r.same, 'the view shows the same rows');
    await page.locator('#v').press('End');
    assert.deepEqual(await page.evaluate(() => [window.players.v.scrolledBack, window.players.v.status]), [0, '']);
    // A key for the program brings it back too.
    await page.evaluate(() => window.players.v.scrollBack(5));
    await page.locator('#v').press('a');
    assert.equal(await page.evaluate(() => window.players.v.scrolledBack), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the state says the music plays while the program waits for it', { timeout: 30000 }, async () => {
    const page = await newPage();
    const tune = serve('picture_tune.ans', made.pictureThenTune);
    await openPlayer(page, 'm', tune.url, { cellWidth: 8 });
    await page.waitForFunction(() => window.players.m.status !== '', null, { timeout: 5000 });
    assert.equal(await page.evaluate(() => window.players.m.status), 'music playing, Esc stops');
    await page.locator('#m').press('Escape');
    const r = await endOf(page, 'm', tune.url, { cellWidth: 8 }, 5000);
    assert.ok(r.seconds < 5, `Esc cut the 8 s tune short: ${r.seconds} s`);
    assert.equal(await page.evaluate(() => window.players.m.status), '');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the player page plays a file from ?src= with its SAUCE beside it', { timeout: 30000 }, async () => {
    const demo = fs.readFileSync(path.join(sourceDir, 'examples', 'demo.ans'));
    const withSauce = serve('demo.ans', Buffer.concat([demo,
      made.sauceRecord('ansiscope demo', 'ansiscope', 'the examples')]));
    const markup = serve('markup_sauce.ans', Buffer.concat([Buffer.from('hi'),
      made.sauceRecord('<img src=x onerror=alert(1)>', '<b>me</b>', '&amp;')]));
    const page = await browser.newPage({ viewport: { width: 1200, height: 720 } });
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    const loaded = Date.now();
    await page.goto(server.base + '/index.html?src=' + encodeURIComponent(withSauce.url));
    await page.waitForFunction(() => window.ansiscopePage && window.ansiscopePage.player &&
      performance.getEntriesByName('ansiscope-first-picture').length > 0, null, { timeout: 10000 });
    assert.ok(Date.now() - loaded < 10000);
    assert.equal(await page.locator('#title').textContent(), 'ansiscope demo');
    await page.waitForTimeout(2500);
    if (screenshotPath) await page.screenshot({ path: screenshotPath });
    // Every text of the file is shown as text.
    await page.goto(server.base + '/index.html?src=' + encodeURIComponent(markup.url));
    await page.waitForFunction(() => document.getElementById('title').textContent !== '\u2013');
    assert.equal(await page.locator('#title').textContent(), '<img src=x onerror=alert(1)>');
    assert.equal(await page.locator('#author').textContent(), '<b>me</b>');
    assert.equal(await page.locator('#group').textContent(), '&amp;');
    assert.equal(await page.locator('aside img, aside b').count(), 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('where the browser holds sound back until a gesture', () => {
  let held;
  before(async () => {
    held = await launchChromium(webDir, ['--autoplay-policy=document-user-activation-required']);
  });
  after(async () => { if (held) await held.close(); });

  test('the picture shows at once, silent, and a click joins the sound', { timeout: 30000 }, async () => {
    const page = await held.newPage({ viewport: { width: 1600, height: 1200 } });
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    const reports = [];
    page.on('console', (message) => {
      if (message.text().startsWith('held ')) reports.push(JSON.parse(message.text().slice(5)));
    });
    const tune = serve('held_tune.ans', made.pictureThenTune);
    await page.goto(server.base + '/src/tests/web/held_sound.html?src=' + encodeURIComponent(tune.url));
    const reported = async (when) => {
      for (let i = 0; i < 100 && !reports.some((r) => r.when === when); ++i) await page.waitForTimeout(50);
      return reports.find((r) => r.when === when);
    };
    const before = await reported('before');
    assert.ok(before, 'the page reported');
    assert.equal(before.state, 'playing', 'the run started without a click');
    assert.equal(before.joined, false, 'the sound waits for a gesture');
    assert.equal(before.context, 'suspended');
    assert.ok(before.drawn, 'the program drew its picture');
    assert.ok(before.lit > 5000, `the canvas shows the picture before any click (${before.lit} pixels lit)`);
    assert.equal(before.status, 'music playing, not heard (click for sound), Esc stops');
    await page.locator('#held').click();
    const joined = await reported('joined');
    assert.ok(joined, 'the click joined the sound');
    assert.deepEqual([joined.state, joined.context, joined.status],
      ['playing', 'running', 'music playing, Esc stops']);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('the files to deploy', () => {
  test('make web leaves them in a folder of their own', () => {
    assert.deepEqual(fs.readdirSync(path.join(webDir, 'site')).sort(), ['ansiscope.js', 'ansiscope.wasm', 'index.html']);
  });

  test('Save PNG of the player page saves the whole drawing', { timeout: 30000 }, async () => {
    const file = path.join(sourceDir, 'examples', 'tall.ans');
    const native = nativeRun(binary, file, ['--canvas=full'], tmpDir);
    const page = await browser.newPage({ acceptDownloads: true });
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error.message));
    await page.goto(server.base + '/index.html?src=' + encodeURIComponent('/src/examples/tall.ans'));
    await page.waitForFunction(() => !document.getElementById('save-png').disabled);
    const [download] = await Promise.all([page.waitForEvent('download'), page.locator('#save-png').click()]);
    assert.equal(download.suggestedFilename(), 'tall.png');
    const saved = fs.readFileSync(await download.path());
    // The saved PNG's colours back as colour numbers, in the page.
    const got = await page.evaluate(async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const c = canvas.getContext('2d');
      c.drawImage(bitmap, 0, 0);
      const rgba = c.getImageData(0, 0, bitmap.width, bitmap.height).data;
      const palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
        0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
      const pixels = new Array(bitmap.width * bitmap.height);
      for (let i = 0; i < pixels.length; ++i) {
        pixels[i] = palette.indexOf((rgba[i * 4] << 16) | (rgba[i * 4 + 1] << 8) | rgba[i * 4 + 2]);
      }
      return { width: bitmap.width, height: bitmap.height, pixels };
    }, saved.toString('base64'));
    assert.deepEqual([got.width, got.height], [native.picture.width, native.picture.height]);
    assert.equal(firstDifference(got.pixels, Array.from(native.picture.pixels)), -1);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});
