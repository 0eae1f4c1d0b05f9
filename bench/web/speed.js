// The page's speed beside the native program's, side by side in one run (make web and
// make build first; make web-test installs Chromium and playwright-core):
//
//   node bench/web/speed.js [FRAMES] [SECONDS] [TURNS]
//
// Flat out: FRAMES displayed frames (default 20000) headless natively and with
// ?flatout=FRAMES in headless Chromium, five times each, alternating; the medians.
// Paced: the processor time that Chromium's processes take together over SECONDS
// (default 10) with a blank page, a bare page that puts a new 320 x 200 picture on a
// canvas at every animation frame (bench/web/bare.html, the canvas as large as the page
// shows its screen), and the demo's page at the adapter's 70 Hz without the card
// (?music=0), as it comes (the card, the song before a gesture) and with the CRT's look
// (?crt=1, a 960 x 720 canvas); each in a browser of its own at 1280 x 800, after 3 s to
// settle, the cases taken in turn TURNS times (default 3): the medians and the spread.
// EGATORUS_WEB_BEFORE=DIR adds another build of the page (one made before a change) to
// both, turn for turn; THREADS=1 adds the median split by process and thread.
'use strict';
const path = require('node:path');
const { spawnSync } = require('node:child_process');
const root = path.resolve(__dirname, '../..');
const { chromium } = require(path.join(root, 'tests/web/node_modules/playwright-core'));
const { serve } = require(path.join(root, 'tests/web/serve'));
const { cpuShares } = require('./cpu');

const frames = Number(process.argv[2] || 20000);
const seconds = Number(process.argv[3] || 10);
const webDir = path.resolve(root, process.env.EGATORUS_WEB || 'build/web');
const native = path.resolve(root, process.env.EGATORUS_BIN || 'build/egatorus');
const turns = Number(process.argv[4] || 3);
const beforeDir = process.env.EGATORUS_WEB_BEFORE ? path.resolve(process.env.EGATORUS_WEB_BEFORE) : null;
const threads = process.env.THREADS === '1';
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';

async function cpuOf(url) {
  const browser = await chromium.launch({ executablePath, headless: true });
  try {
    const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
    await page.goto(url);
    await page.waitForTimeout(3000);
    return await cpuShares(page, seconds, { threads });
  } finally {
    await browser.close();
  }
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// The page's rate flat out in a browser already open.
async function flatOut(browser, url) {
  const p = await browser.newPage();
  await p.goto(url + '?flatout=' + frames);
  await p.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 600000 });
  const fps = Number(await p.evaluate(() => document.body.dataset.flatout));
  await p.close();
  return fps;
}

(async () => {
  const web = await serve(webDir);
  const bench = await serve(__dirname);
  const before = beforeDir ? await serve(beforeDir) : null;
  try {
    const browser = await chromium.launch({ executablePath, headless: true });
    const nat = [], page = [], earlier = [];
    for (let i = 0; i < 5; ++i) {
      const r = spawnSync(native, ['--headless', '--frames', String(frames), '--stats'], { encoding: 'utf8' });
      nat.push(Number(/average rate:\s+([\d.]+)/.exec(r.stdout + r.stderr)[1]));
      page.push(await flatOut(browser, web.url));
      if (before) earlier.push(await flatOut(browser, before.url));
    }
    await browser.close();
    console.log(`flat out, ${frames} frames: native ${median(nat).toFixed(0)} frames/s, the page ${median(page)} ` +
                `frames/s (${(median(page) / median(nat)).toFixed(2)} of native)` +
                (before ? `, the page before ${median(earlier)} (${(median(earlier) / median(nat)).toFixed(2)})` : ''));
    console.log(`  native ${nat.map((x) => x.toFixed(0)).join(' ')}; page ${page.join(' ')}` +
                (before ? `; before ${earlier.join(' ')}` : ''));
    const cases = [['blank page', bench.url + 'blank.html'], ['bare canvas', bench.url + 'bare.html'],
                   ['the page without the card', web.url + '?music=0'], ['the page', web.url],
                   ['the page with the CRT look', web.url + '?crt=1']];
    if (before)
      cases.splice(3, 0, ['the page before, without the card', before.url + '?music=0'], ['the page before', before.url]);
    const got = cases.map(() => []);
    for (let t = 0; t < turns; ++t)
      for (const [i, [, url]] of cases.entries()) got[i].push(await cpuOf(url));
    for (const [i, [name]] of cases.entries()) {
      const totals = got[i].map((r) => r.total);
      console.log(`processor at 70 Hz, ${name}: ${median(totals).toFixed(1)} % of a core ` +
                  `(${Math.min(...totals).toFixed(1)} to ${Math.max(...totals).toFixed(1)})`);
      if (!threads) continue;
      const names = new Map();
      for (const r of got[i]) for (const [n] of r.threads) names.set(n, []);
      for (const r of got[i]) for (const [n, list] of names) list.push((r.threads.find((x) => x[0] === n) || [n, 0])[1]);
      const split = [...names].map(([n, list]) => [n, median(list)]).filter(([, v]) => v >= 0.3).sort((a, b) => b[1] - a[1]);
      console.log('  ' + split.map(([n, v]) => `${n} ${v.toFixed(1)}`).join(', '));
    }
  } finally {
    web.server.close();
    bench.server.close();
    if (before) before.server.close();
  }
})();
