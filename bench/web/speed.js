// The page's speed beside the native program's, side by side in one run (make web and
// make build first; make web-test installs Chromium and playwright-core):
//
//   node bench/web/speed.js [FRAMES] [SECONDS]
//
// Flat out: FRAMES displayed frames (default 20000) headless natively and with
// ?flatout=FRAMES in headless Chromium, five times each, alternating; the medians.
// Paced: the processor time that Chromium's processes take together over SECONDS
// (default 10) with a blank page, a bare page that puts a new 320 x 200 picture on a
// canvas at every animation frame (bench/web/bare.html), and the demo's page at the
// adapter's 70 Hz, without and with the CRT's look (?crt=1, a 960 x 720 canvas); each in a browser of its own at 1280 x 800, after 3 s to settle.
'use strict';
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const root = path.resolve(__dirname, '../..');
const { chromium } = require(path.join(root, 'tests/web/node_modules/playwright-core'));
const { serve } = require(path.join(root, 'tests/web/serve'));
const { cpuPercent } = require('./cpu');

const frames = Number(process.argv[2] || 20000);
const seconds = Number(process.argv[3] || 10);
const webDir = path.resolve(root, process.env.EGATORUS_WEB || 'build/web');
const native = path.resolve(root, process.env.EGATORUS_BIN || 'build/egatorus');
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';

async function cpuOf(url) {
  const browser = await chromium.launch({ executablePath, headless: true });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.waitForTimeout(3000);
    return await cpuPercent(page, seconds);
  } finally {
    await browser.close();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const web = await serve(webDir);
  const bench = await serve(__dirname);
  try {
    const browser = await chromium.launch({ executablePath, headless: true });
    const nat = [], page = [];
    for (let i = 0; i < 5; ++i) {
      const r = spawnSync(native, ['--headless', '--frames', String(frames), '--stats'], { encoding: 'utf8' });
      nat.push(Number(/average rate:\s+([\d.]+)/.exec(r.stdout + r.stderr)[1]));
      const p = await browser.newPage();
      await p.goto(web.url + '?flatout=' + frames);
      await p.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 600000 });
      page.push(Number(await p.evaluate(() => document.body.dataset.flatout)));
      await p.close();
    }
    await browser.close();
    console.log(`flat out, ${frames} frames: native ${median(nat).toFixed(0)} frames/s, the page ${median(page)} ` +
                `frames/s (${(median(page) / median(nat)).toFixed(2)} of native)`);
    console.log(`  native ${nat.map((x) => x.toFixed(0)).join(' ')}; page ${page.join(' ')}`);
    for (const [name, url] of [['blank page', bench.url + 'blank.html'], ['bare canvas', bench.url + 'bare.html'],
                               ['the page', web.url], ['the page with the CRT look', web.url + '?crt=1']])
      console.log(`processor at 70 Hz, ${name}: ${(await cpuOf(url)).toFixed(1)} % of a core`);
  } finally {
    web.server.close();
    bench.server.close();
  }
})();
