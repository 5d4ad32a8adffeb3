// Debian's chromium, driven by playwright-core from the web build's node folder (never a
// browser download): the one way the browser tests and benches open it.
import path from 'node:path';
import { createRequire } from 'node:module';

// A headless chromium with the flags every run wants (no network chatter, no first-run
// pages; no sandbox as root, where chromium refuses one), then extraArgs.
export async function launchChromium(webDir, extraArgs = []) {
  const require = createRequire(path.join(path.resolve(webDir), 'node', 'package.json'));
  const { chromium } = require('playwright-core');
  const args = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
    '--no-first-run', ...extraArgs];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
}
