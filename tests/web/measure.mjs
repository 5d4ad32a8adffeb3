// Figures of the web player in Debian's chromium: the time from page load to the first
// picture, and the CPU the page uses while a player waits and while it plays: the
// browser's own count of main-thread task time, and the CPU of all the browser's
// processes from outside (/proc), each against the same page with no player.
// Usage: node measure.mjs SOURCE_DIR WEB_BUILD_DIR
import fs from 'node:fs';
import path from 'node:path';

import * as made from './made_files.mjs';
import { startServer } from './static_server.mjs';
import { launchChromium } from './chromium.mjs';

const [sourceDir, webDir] = process.argv.slice(2);
const SECONDS = 5;

const server = await startServer(path.join(webDir, 'site'), sourceDir);
server.extra.set('long_pause.ans', made.longPause);
const browser = await launchChromium(webDir, ['--autoplay-policy=no-user-gesture-required']);

// CPU seconds of a process and its descendants, from /proc.
const ticksPerSecond = 100;
function treeCpuSeconds(rootPid) {
  const children = new Map();
  const cpu = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      cpu.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / ticksPerSecond);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(entry));
    } catch (e) {
      // the process ended meanwhile
    }
  }
  let total = 0;
  const stack = [rootPid];
  while (stack.length) {
    const pid = stack.pop();
    total += cpu.get(pid) || 0;
    stack.push(...(children.get(pid) || []));
  }
  return total;
}

const browserPid = (() => {
  // The launched chromium is a child of this process.
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[1]) === process.pid && stat.includes('chrom')) return Number(entry);
    } catch (e) {
      // gone
    }
  }
  return 0;
})();

async function metric(cdp, name) {
  const { metrics } = await cdp.send('Performance.getMetrics');
  return metrics.find((m) => m.name === name).value;
}

// Main-thread task time and the browser's CPU, each per second of wall time, over SECONDS.
async function cpuOver(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Performance.enable');
  const task0 = await metric(cdp, 'TaskDuration');
  const cpu0 = treeCpuSeconds(browserPid);
  const t0 = Date.now();
  await page.waitForTimeout(SECONDS * 1000);
  const wall = (Date.now() - t0) / 1000;
  const task = (await metric(cdp, 'TaskDuration')) - task0;
  const cpu = treeCpuSeconds(browserPid) - cpu0;
  await cdp.detach();
  return { mainThread: task / wall, processes: cpu / wall };
}

const percent = (x) => (100 * x).toFixed(2) + ' %';

async function scenario(name, setup) {
  const page = await browser.newPage({ viewport: { width: 1000, height: 700 } });
  await page.goto(server.base + '/src/tests/web/blank.html');
  await page.waitForFunction(() => window.AnsiScope);
  await setup(page);
  await page.waitForTimeout(1500);  // what the start and the pages before leave settles
  const figures = await cpuOver(page);
  await page.close();
  console.log(`${name.padEnd(44)} main thread ${percent(figures.mainThread).padStart(8)}   ` +
    `browser processes ${percent(figures.processes).padStart(8)}`);
  return figures;
}

async function openOn(page, url, options) {
  await page.evaluate(async ({ url, options }) => {
    const canvas = document.createElement('canvas');
    document.body.appendChild(canvas);
    const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
    window.player = await AnsiScope.open(canvas, bytes, options);
  }, { url, options });
}

console.log(`CPU over ${SECONDS} s (per second of wall time; the audio thread is outside the main thread):`);
await scenario('a page with no player', async () => {});
await scenario('a player that has ended (the cursor blinks)', async (page) => {
  await openOn(page, '/src/examples/colours.ans', {});
  await page.waitForFunction(() => window.player.state === 'ended');
});
await scenario('a player in a minute\'s pause, sound on', async (page) => {
  await openOn(page, '/extra/long_pause.ans', {});
  await page.waitForTimeout(500);
});
await scenario('a player in a minute\'s pause, sound off', async (page) => {
  await openOn(page, '/extra/long_pause.ans', { audio: 'off' });
  await page.waitForTimeout(500);
});
await scenario('a paused player', async (page) => {
  await openOn(page, '/src/examples/music.ans', {});
  await page.waitForTimeout(500);
  await page.evaluate(() => window.player.pause());
});
await scenario('a player playing music (examples/music.ans)', async (page) => {
  await openOn(page, '/src/examples/music.ans', {});
  await page.waitForTimeout(500);
});
await scenario('a player drawing (examples/animation.ans)', async (page) => {
  await openOn(page, '/src/examples/animation.ans', {});
});

console.log('\nFrom page load to the first picture (the player page with ?src=, five loads each):');
for (const file of ['examples/colours.ans', 'examples/demo.ans']) {
  const times = [];
  for (let i = 0; i < 5; ++i) {
    const page = await browser.newPage({ viewport: { width: 1200, height: 720 } });
    await page.goto(server.base + '/index.html?src=' + encodeURIComponent('/src/' + file));
    await page.waitForFunction(() => performance.getEntriesByName('ansiscope-first-picture').length > 0);
    times.push(await page.evaluate(() => performance.getEntriesByName('ansiscope-first-picture')[0].startTime));
    await page.close();
  }
  times.sort((a, b) => a - b);
  console.log(`${file.padEnd(24)} median ${times[2].toFixed(0)} ms (from ${times[0].toFixed(0)} to ${times[4].toFixed(0)} ms)`);
}

await browser.close();
await server.close();
