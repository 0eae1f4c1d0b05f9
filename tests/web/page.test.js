// The web page in headless Chromium: what it shows is what the headless runner
// computes, frame for frame; a key ends the demo; the controls restart the machine;
// the page keeps the adapter's rate; it stays usable on a phone-sized screen.
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert');
const { execFileSync } = require('node:child_process');
const path = require('node:path');
const { chromium } = require('playwright-core');
const { serve } = require('./serve');

const root = path.resolve(__dirname, '../..');
const webDir = path.resolve(root, process.env.EGATORUS_WEB || 'build/web');
const native = path.resolve(root, process.env.EGATORUS_BIN || 'build/egatorus');

let browser, server, base;

before(async () => {
  ({ server, url: base } = await serve(webDir));
  browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true });
});
after(async () => {
  if (browser) await browser.close();
  if (server) await new Promise((r) => server.close(r));
});

// A page with every console error and uncaught exception collected.
async function open(query = '', viewport = { width: 1000, height: 900 }) {
  const page = await browser.newPage({ viewport });
  page.errors = [];
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  page.on('pageerror', (e) => page.errors.push(String(e)));
  await page.goto(base + query);
  return page;
}

const state = (page, s, timeout = 60000) =>
  page.waitForFunction((s) => document.body.dataset.state === s, s, { timeout });

// The 64-bit FNV-1a of the canvas's pixels, each taken as one 0x00RRGGBB word, as the
// headless runner hashes a frame.
function canvasHash(page) {
  return page.evaluate(() => {
    const c = document.getElementById('screen');
    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const mask = (1n << 64n) - 1n, prime = 0x100000001b3n;
    let h = 0xcbf29ce484222325n;
    for (let i = 0; i < d.length; i += 4) {
      h ^= BigInt((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
      h = (h * prime) & mask;
    }
    return h.toString(16).padStart(16, '0');
  });
}

function headlessHash(frame, args) {
  const out = execFileSync(native, ['--headless', '--frames', String(frame + 1), '--frame-hashes', ...args],
                           { encoding: 'utf8' });
  const line = out.split('\n')[frame];
  assert.match(line, new RegExp(`^${frame} [0-9a-f]{16}$`));
  return line.split(' ')[1];
}

const frameCases = [
  { name: 'VGA', frame: 150, query: '', native: [] },
  { name: 'EGA', frame: 120, query: '&ega=1', native: ['--ega'] },
  { name: 'counts 3000 and 8000 set through the controls', frame: 150, query: '', native: ['--', '3000', '8000'],
    counts: ['3000', '8000'] },
];
for (const c of frameCases) {
  test(`frame ${c.frame} on the canvas is the headless run's frame ${c.frame}: ${c.name}`, async () => {
    const page = await open(`?frames=${c.frame}${c.query}`);
    try {
      if (c.counts) {
        await page.fill('#delay', c.counts[0]);
        await page.fill('#bottom', c.counts[1]);
        await page.locator('#bottom').press('Tab'); // the change event: a restart
        await page.waitForFunction(() => document.body.dataset.state === 'running');
      }
      await state(page, 'stopped');
      assert.strictEqual(await page.textContent('#frame'), String(c.frame));
      const expected = headlessHash(c.frame, c.native);
      assert.strictEqual(await canvasHash(page), expected);
      assert.strictEqual(await page.evaluate(() => document.body.dataset.hash), expected);
      assert.deepStrictEqual(page.errors, []);
    } finally {
      await page.close();
    }
  });
}

test("the counts' controls start at the program's own, as the module gives them", async () => {
  const page = await open();
  try {
    await state(page, 'running');
    for (const [id, value] of [['delay', '5200'], ['bottom', '10400']]) {
      assert.strictEqual(await page.inputValue('#' + id), value, id);
      assert.strictEqual(await page.inputValue('#' + id + '-slider'), value, id);
    }
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('flat out, the page runs the frames asked for as fast as the machine goes and says how fast', async () => {
  const page = await open('?flatout=300');
  try {
    await state(page, 'ended');
    assert.ok(Number(await page.evaluate(() => document.body.dataset.flatout)) > 0);
    assert.match(await page.textContent('#state'), /^flat out: 300 frames at \d+ frames\/s$/);
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('a key ends the demo, the page says so, and it starts again', async () => {
  const page = await open();
  try {
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 20, null, { timeout: 60000 });
    await page.click('#screen');
    await page.keyboard.press('a');
    await state(page, 'ended');
    assert.ok(await page.isVisible('#ended'));
    assert.match(await page.textContent('#ended-text'), /ended \(exit code 0\)/);
    await page.click('#again');
    await state(page, 'running');
    assert.ok(!(await page.isVisible('#ended')));
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 5, null, { timeout: 60000 });
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('pause holds the frame and a step shows the next one', async () => {
  const page = await open();
  try {
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 10, null, { timeout: 60000 });
    await page.click('#pause');
    await state(page, 'paused');
    await page.waitForTimeout(200); // a frame released before the pause reached the machine
    const held = Number(await page.textContent('#frame'));
    await page.waitForTimeout(300);
    assert.strictEqual(Number(await page.textContent('#frame')), held);
    await page.click('#step');
    await page.waitForFunction((n) => Number(document.body.dataset.frame) === n + 1, held, { timeout: 5000 });
    await page.waitForTimeout(300);
    assert.strictEqual(Number(await page.textContent('#frame')), held + 1);
  } finally {
    await page.close();
  }
});

test('the page reports the adapter rate of demo time', async () => {
  const page = await open();
  try {
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 10, null, { timeout: 60000 });
    await page.waitForTimeout(5000);
    const rate = Number(await page.evaluate(() => document.body.dataset.rate));
    assert.ok(Math.abs(rate - 70.086) <= 0.1, `reported ${rate} frames/s`);
    assert.strictEqual(await page.textContent('#adapter-rate'), '70.086');
  } finally {
    await page.close();
  }
});

test('a phone-sized screen shows the whole canvas and every control', async () => {
  const page = await open('', { width: 390, height: 844 });
  try {
    await state(page, 'running');
    const width = await page.evaluate(() => document.documentElement.scrollWidth);
    assert.ok(width <= 390, `the page is ${width} px wide`);
    const box = await page.locator('#screen').boundingBox();
    assert.ok(box.x >= 0 && box.x + box.width <= 390 && box.width >= 300, JSON.stringify(box));
    assert.ok(Math.abs(box.width / box.height - 4 / 3) < 0.02, JSON.stringify(box));
    for (const id of ['#pause', '#shot', '#delay', '#bottom', 'input[value=ega]']) {
      const b = await page.locator(id).boundingBox();
      assert.ok(b && b.x >= 0 && b.x + b.width <= 390, `${id}: ${JSON.stringify(b)}`);
    }
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});
