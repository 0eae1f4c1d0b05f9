// The web page in headless Chromium: what it shows and plays is what the headless runner
// computes, frame for frame and sample for sample; a key ends the demo; the controls
// restart the machine; the page keeps the adapter's rate; it stays usable on a
// phone-sized screen.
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
// The page plays the demo's song unless told not to (?music=0): the native run with it.
const withSong = ['--music', path.join(root, 'assets/music/egatorus.d00')];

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
  { name: 'VGA', frame: 150, query: '', native: withSong },
  { name: 'EGA', frame: 120, query: '&ega=1', native: ['--ega', ...withSong] },
  { name: 'counts 3000 and 8000 set through the controls', frame: 150, query: '',
    native: [...withSong, '--', '3000', '8000'], counts: ['3000', '8000'] },
  { name: 'without the card (?music=0)', frame: 150, query: '&music=0', native: ['--no-fm'] },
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
    // The page's rate is over its last 5 s: those after the start-up (the song's driver
    // starting, the module's code compiled again in its faster tier), where one late
    // frame at the window's start would read as a faster rate.
    await page.waitForTimeout(7000);
    const rate = Number(await page.evaluate(() => document.body.dataset.rate));
    assert.ok(Math.abs(rate - 70.086) <= 0.1, `reported ${rate} frames/s`);
    assert.strictEqual(await page.textContent('#adapter-rate'), '70.086');
  } finally {
    await page.close();
  }
});

// A hidden page has no animation frames: the machine's short sleeps, which end at one,
// end at once when the page is hidden, and the next go by the timer at the adapter's rate. Here
// the page is made to look hidden and its animation callbacks never come.
test('a page hidden meanwhile runs on at the adapter rate: the sleep under way ends, the next are timed', async () => {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  try {
    await page.addInitScript(() => {
      window.pageHidden = false;
      const frame = window.requestAnimationFrame.bind(window);
      window.requestAnimationFrame = (f) => frame((t) => { if (!window.pageHidden) f(t); });
      Object.defineProperty(document, 'visibilityState', { get: () => (window.pageHidden ? 'hidden' : 'visible') });
    });
    await page.goto(base);
    const samples = () => page.evaluate(() => Number(document.getElementById('sound').dataset.samples));
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 10, null, { timeout: 60000 });
    await page.evaluate(() => {
      window.pageHidden = true;
      document.dispatchEvent(new Event('visibilitychange'));
    });
    await page.waitForTimeout(500); // the sleep under way when hidden has ended
    const s0 = await samples(), t0 = Date.now();
    await page.waitForTimeout(2000);
    const made = (await samples()) - s0, seconds = (Date.now() - t0) / 1000;
    const rate = made / seconds / (49716 / 70.086); // displayed frames a second, by the chip's samples
    assert.ok(rate > 50, `hidden, the machine made ${rate.toFixed(1)} frames/s`);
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
    for (const id of ['#pause', '#step', '#shot', '#fullscreen', '#strip', '#crt', '#delay', '#bottom', 'input[value=ega]']) {
      const b = await page.locator(id).boundingBox();
      assert.ok(b && b.x >= 0 && b.x + b.width <= 390, `${id}: ${JSON.stringify(b)}`);
    }
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

// ---- the held frame's views, the beam, the keys and the address ----------------------------

const fs = require('node:fs');
const os = require('node:os');

// Runs the native program into a temporary folder; returns the files' contents by name.
function nativeFiles(args, names) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'egatorus-web-'));
  try {
    execFileSync(native, args.map((a) => a.replace('DIR', dir)), { stdio: 'ignore' });
    return Object.fromEntries(names.map((n) => [n, fs.readFileSync(path.join(dir, n)).toString('base64')]));
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// How a canvas of the page differs from a PNG: sizes, and the pixels that differ.
function differsFromPng(page, id, png) {
  return page.evaluate(async ({ id, png }) => {
    const bitmap = await createImageBitmap(await (await fetch('data:image/png;base64,' + png)).blob());
    const c = new OffscreenCanvas(bitmap.width, bitmap.height);
    c.getContext('2d').drawImage(bitmap, 0, 0);
    const want = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    const shown = document.getElementById(id);
    if (shown.width !== c.width || shown.height !== c.height)
      return `${id} is ${shown.width} x ${shown.height}, the PNG ${c.width} x ${c.height}`;
    const got = shown.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let bad = 0;
    for (let i = 0; i < got.length; ++i) if (got[i] !== want[i]) ++bad;
    return bad ? `${bad} bytes differ` : '';
  }, { id, png });
}

const viewCases = [
  { name: 'VGA', frame: 150, query: '', args: [] },
  { name: 'EGA', frame: 100, query: '&ega=1', args: ['--ega'] },
];
for (const c of viewCases) {
  test(`held at frame ${c.frame}, the timeline and pages are native --timeline and --pages, pixel for pixel: ${c.name}`,
       async () => {
    const want = nativeFiles(['--headless', ...withSong, '--timeline', 'DIR/t.png', '--pages', 'DIR/p.png', '--timeline-frame',
                              String(c.frame), ...c.args], ['t.png', 'p.png']);
    const page = await open(`?frames=${c.frame}${c.query}`);
    try {
      await state(page, 'stopped');
      assert.ok(await page.isVisible('#timeline'));
      assert.strictEqual(await differsFromPng(page, 'timeline', want['t.png']), '');
      assert.strictEqual(await differsFromPng(page, 'pages', want['p.png']), '');
      assert.deepStrictEqual(page.errors, []);
    } finally {
      await page.close();
    }
  });
}

test('the raster bars on the canvas are those of native --raster-bars', async () => {
  const want = nativeFiles(['--headless', ...withSong, '--frames', '151', '--raster-bars', '--screenshot', 'DIR/s.png'], ['s.png']);
  const page = await open('?frames=150&strip=1');
  try {
    await state(page, 'stopped');
    assert.strictEqual(await differsFromPng(page, 'screen', want['s.png']), '');
    // The hash stays the adapter's own frame's.
    assert.strictEqual(await page.evaluate(() => document.body.dataset.hash), headlessHash(150, withSong));
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

const crtCases = [
  { name: 'VGA', frame: 150, query: '', args: [] },
  { name: 'EGA', frame: 120, query: '&ega=1', args: ['--ega'] },
];
for (const c of crtCases) {
  test(`the CRT's look on the canvas is native --crt at scale 3, and off again the plain frame: ${c.name}`, async () => {
    const args = [...c.args, ...withSong];
    const want = nativeFiles(['--headless', ...args, '--frames', String(c.frame + 1), '--crt', '--screenshot', 'DIR/s.png',
                              '--screenshot-scale', '3'], ['s.png']);
    const page = await open(`?frames=${c.frame}&crt=1${c.query}`);
    try {
      await state(page, 'stopped');
      assert.ok(await page.isChecked('#crt'));
      assert.strictEqual(await differsFromPng(page, 'screen', want['s.png']), '');
      const hash = headlessHash(c.frame, args);
      assert.strictEqual(await page.evaluate(() => document.body.dataset.hash), hash);
      // Off, the held frame is made again as the adapter's own picture.
      await page.uncheck('#crt');
      await page.waitForFunction(() => document.getElementById('screen').width === 320);
      await state(page, 'stopped');
      assert.strictEqual(await canvasHash(page), hash);
      assert.ok(!new URL(page.url()).searchParams.has('crt'));
      assert.deepStrictEqual(page.errors, []);
    } finally {
      await page.close();
    }
  });
}

// The canvas's rows, each as a string of its bytes' hash.
const canvasRows = (page) => page.evaluate(() => {
  const c = document.getElementById('screen');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  const rows = [];
  for (let y = 0; y < c.height; ++y) {
    let h = 2166136261;
    for (let i = y * c.width * 4; i < (y + 1) * c.width * 4; ++i) h = Math.imul(h ^ d[i], 16777619);
    rows.push(h >>> 0);
  }
  return rows;
});
const beamTo = (page, line) => page.evaluate((line) => {
  const b = document.getElementById('beam');
  b.value = String(line);
  b.dispatchEvent(new Event('input'));
}, line);

test('the beam at line L: rows it has begun from this frame, the rest from the one before; writes so far', async () => {
  const page = await open('?frames=150');
  try {
    await state(page, 'stopped');
    const now = await canvasRows(page);
    await beamTo(page, 0);
    assert.strictEqual(await canvasHash(page), headlessHash(149, withSong));
    const before = await canvasRows(page);
    const marks = [];
    for (const line of [0, 137, 200, 300, 430, 448]) {
      await beamTo(page, line);
      const rows = await canvasRows(page);
      const begun = Math.max(0, Math.min(200, Math.floor((line - 37) / 2) + 1)); // VGA: row r from line 37 + 2r
      for (let r = 0; r < 200; ++r) assert.strictEqual(rows[r], r < begun ? now[r] : before[r], `line ${line}, row ${r}`);
      // The two frames differ on both sides of the beam, so that each side is seen to come
      // from its own frame.
      if (line >= 200 && line <= 430)
        assert.ok(now.some((h, r) => r < begun && h !== before[r]) && now.some((h, r) => r >= begun && h !== before[r]));
      marks.push(Number(await page.evaluate(() => document.body.dataset.marks)));
    }
    assert.ok(marks.every((m, i) => i === 0 || m >= marks[i - 1]) && marks[0] > 0 && marks[5] > marks[3], marks.join());
    // The arrow keys move the beam while the page holds the frame; Up and Down ten lines.
    await page.focus('#screen');
    for (const [key, line] of [['ArrowLeft', 447], ['ArrowUp', 437], ['ArrowDown', 447], ['ArrowRight', 448]]) {
      await page.keyboard.press(key);
      assert.strictEqual(await page.evaluate(() => document.body.dataset.beam), String(line), key);
    }
    assert.strictEqual(await page.evaluate(() => document.body.dataset.state), 'stopped');
    // A write under the pointer, in words; past the beam, none.
    const write = await page.evaluate(() => window.egatorusPage.writes.find((w) => /start address/.test(w.text)));
    assert.match(write.text, /^line \d+: start address [0-9A-F]{4}$/);
    const at = await page.evaluate(({ x, line }) => {
      const c = document.getElementById('timeline-marks'), v = window.egatorusPage;
      const k = c.getBoundingClientRect().width / c.width, y = (v.chartY + line * v.pixelsPerLine + v.pixelsPerLine / 2) * k;
      window.scrollTo(0, c.getBoundingClientRect().top + window.scrollY + y - 200);
      const r = c.getBoundingClientRect();
      return { x: r.left + x * k, y: r.top + y };
    }, write);
    await page.mouse.move(at.x, at.y);
    assert.match(await page.textContent('#tip'), new RegExp(write.text));
    await beamTo(page, write.line - 1);
    await page.mouse.move(at.x + 1, at.y);
    assert.ok(!(await page.isVisible('#tip')) || !(await page.textContent('#tip')).includes(write.text));
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test("the page's keys pause, step, take a screenshot, go fullscreen and mute without ending the demo", async () => {
  const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
  page.errors = [];
  page.on('pageerror', (e) => page.errors.push(String(e)));
  page.on('console', (m) => { if (m.type() === 'error') page.errors.push(m.text()); });
  await page.addInitScript(() => {
    window.mutedCalls = [];
    window.egatorusSound = { setMuted: (m) => window.mutedCalls.push(m) };
  });
  await page.goto(base);
  try {
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 10, null, { timeout: 60000 });
    await page.focus('#screen');
    await page.keyboard.press('p');
    await page.waitForFunction(() => document.body.dataset.state === 'paused' && !document.getElementById('study').hidden,
                               null, { timeout: 60000 });
    const held = Number(await page.evaluate(() => document.body.dataset.frame));
    await page.keyboard.press('n');
    await page.waitForFunction((n) => Number(document.body.dataset.frame) === n + 1, held, { timeout: 10000 });
    const [download] = await Promise.all([page.waitForEvent('download'), page.keyboard.press('s')]);
    assert.strictEqual(download.suggestedFilename(), `egatorus-frame-${held + 1}.png`);
    await page.keyboard.press('f');
    await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'stage');
    await page.keyboard.press('f');
    await page.waitForFunction(() => !document.fullscreenElement);
    await page.click('#fullscreen');
    await page.waitForFunction(() => document.fullscreenElement && document.fullscreenElement.id === 'stage');
    await page.evaluate(() => document.exitFullscreen());
    await page.focus('#screen');
    await page.keyboard.press('m');
    await page.keyboard.press('m');
    assert.deepStrictEqual(await page.evaluate(() => window.mutedCalls), [true, false]);
    await page.keyboard.press('p');
    await state(page, 'running');
    await page.waitForFunction((n) => Number(document.body.dataset.frame) > n + 20, held, { timeout: 10000 });
    assert.strictEqual(await page.evaluate(() => document.body.dataset.state), 'running');
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('the address holds the held view: the same address shows the same frame', async () => {
  const page = await open('?ega=1&delay=3000&bottom=8000');
  let address;
  try {
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 30, null, { timeout: 60000 });
    await page.click('#pause');
    await page.waitForFunction(() => document.body.dataset.state === 'paused' && !document.getElementById('study').hidden,
                               null, { timeout: 60000 });
    await beamTo(page, 150);
    address = new URL(page.url());
    assert.deepStrictEqual([...address.searchParams.keys()].sort(), ['bottom', 'delay', 'ega', 'frames', 'line']);
    assert.strictEqual(address.searchParams.get('frames'), await page.evaluate(() => document.body.dataset.frame));
  } finally {
    await page.close();
  }
  const again = await open(address.search);
  try {
    await state(again, 'stopped');
    const frame = Number(address.searchParams.get('frames'));
    assert.strictEqual(await again.evaluate(() => document.body.dataset.hash),
                       headlessHash(frame, ['--ega', ...withSong, '--', '3000', '8000']));
    assert.strictEqual(await again.evaluate(() => document.body.dataset.beam), '150');
    assert.deepStrictEqual(again.errors, []);
  } finally {
    await again.close();
  }
});

const badAddresses = [
  { query: '?frames=abc', line: /^frames=abc is not a frame number \(0 or more\): the demo runs on\.$/, fields: {} },
  { query: '?delay=99999', line: /^delay=99999 is not a count from 0 to 65535: delayTime runs with 5200\.$/,
    fields: { delay: '5200', bottom: '10400' } },
  { query: '?ega=2&bottom=-1', line: /^ega=2 is not 0 or 1: the VGA runs; bottom=-1 .*bottomTime runs with 10400\.$/,
    fields: { bottom: '10400' } },
];
for (const c of badAddresses) {
  test(`a bad address value is named in one line and the fields show what runs: ${c.query}`, async () => {
    const page = await open(c.query);
    try {
      await state(page, 'running');
      assert.ok(await page.isVisible('#message'));
      assert.match(await page.textContent('#message'), c.line);
      for (const [id, value] of Object.entries(c.fields)) assert.strictEqual(await page.inputValue('#' + id), value);
      assert.deepStrictEqual(page.errors, []);
    } finally {
      await page.close();
    }
  });
}

test('at 1280 x 800 the screen and the controls are seen together, the controls beside the screen', async () => {
  const page = await open('', { width: 1280, height: 800 });
  try {
    await state(page, 'running');
    const screen = await page.locator('#screen').boundingBox();
    assert.ok(screen.y + screen.height <= 800 && screen.width >= 640, JSON.stringify(screen));
    for (const id of ['#pause', '#step', '#shot', '#fullscreen', '#strip', '#delay', '#bottom', '#keys']) {
      const b = await page.locator(id).boundingBox();
      assert.ok(b && b.x >= screen.x + screen.width && b.x + b.width <= 1280 && b.y + b.height <= 800,
                `${id}: ${JSON.stringify(b)}`);
    }
    assert.ok(await page.isVisible('#status'));
  } finally {
    await page.close();
  }
});

// The count and the FNV-1a hash (32 bits, over every 16-bit sample in order) of the
// native run's --wav, as the page keeps them of the samples it receives.
function nativeSound(frames, args) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'egatorus-web-'));
  try {
    const wav = path.join(dir, 'sound.wav');
    execFileSync(native, ['--headless', '--frames', String(frames), ...withSong, ...args, '--wav', wav]);
    const bytes = fs.readFileSync(wav);
    let at = 12; // past "RIFF", its size and "WAVE": the chunks
    while (bytes.toString('latin1', at, at + 4) !== 'data') at += 8 + bytes.readUInt32LE(at + 4);
    const samples = new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + bytes.length));
    let hash = 0x811c9dc5;
    for (const v of samples) hash = Math.imul(hash ^ (v & 0xffff), 0x01000193) >>> 0;
    return { samples: String(samples.length / 2), hash: hash.toString(16).padStart(8, '0') };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

const soundOf = (page) => page.evaluate(() => {
  const d = document.getElementById('sound').dataset;
  return { samples: d.samples, hash: d.hash };
});

test("the page's sound over frames 0-699 is the native --wav of the same run, sample for sample", async () => {
  const page = await open('?frames=699');
  try {
    await state(page, 'stopped');
    assert.deepStrictEqual(await soundOf(page), nativeSound(700, []));
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('the subsong control restarts the machine on the subsong chosen', async () => {
  const page = await open('?frames=139');
  try {
    await state(page, 'stopped');
    assert.deepStrictEqual(await page.$$eval('#subsong option', (o) => o.map((e) => e.value)), ['0', '1']);
    assert.deepStrictEqual(await soundOf(page), nativeSound(140, []));
    await page.selectOption('#subsong', '1');
    await state(page, 'running');
    await state(page, 'stopped');
    assert.deepStrictEqual(await soundOf(page), nativeSound(140, ['--subsong', '1']));
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('sound starts at the first click, through the worklet with at most 60 ms queued; mute, volume, and pause rests the audio', async () => {
  const page = await open();
  try {
    const sound = (key) => page.evaluate((k) => document.getElementById('sound').dataset[k], key);
    await state(page, 'running');
    assert.strictEqual(await sound('state'), 'waiting');
    assert.match(await page.textContent('#sound-note'), /first click or key/);
    await page.click('h1');
    await page.waitForFunction(() => Number(document.getElementById('sound').dataset.peak) > 0.01, null,
                               { timeout: 10000 });
    await page.waitForTimeout(2000);
    assert.strictEqual(await sound('state'), 'playing');
    assert.ok(Number(await sound('queuedMax')) <= 60, `${await sound('queuedMax')} ms queued`);
    const audio = (s) => page.waitForFunction((s) => document.getElementById('sound').dataset.audio === s, s,
                                              { timeout: 5000 });
    const heard = () => page.waitForFunction(() => Number(document.getElementById('sound').dataset.peak) > 0.01,
                                             null, { timeout: 10000 });
    await page.click('#mute');
    assert.strictEqual(await page.textContent('#mute'), 'Unmute');
    assert.strictEqual(await sound('state'), 'muted');
    assert.strictEqual(await sound('gain'), '0');
    await audio('suspended');
    await page.click('#mute');
    assert.strictEqual(await sound('state'), 'playing');
    await audio('running');
    await heard();
    await page.fill('#volume', '25');
    assert.strictEqual(await sound('gain'), '0.25');
    // The page's M key mutes as the button does.
    await page.focus('#screen');
    await page.keyboard.press('m');
    assert.strictEqual(await sound('state'), 'muted');
    assert.strictEqual(await page.textContent('#mute'), 'Unmute');
    await page.keyboard.press('m');
    assert.strictEqual(await sound('state'), 'playing');
    await page.click('#pause');
    await audio('suspended');
    await page.click('#pause');
    await audio('running');
    await heard();
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});

test('with ?music=0 the machine has no card, and the page says so', async () => {
  const page = await open('?music=0');
  try {
    await page.waitForFunction(() => Number(document.body.dataset.frame) > 10, null, { timeout: 60000 });
    assert.strictEqual(await page.evaluate(() => document.getElementById('sound').dataset.state), 'off');
    assert.match(await page.textContent('#sound-note'), /no AdLib card/);
    for (const id of ['#mute', '#volume', '#subsong']) assert.ok(await page.isDisabled(id), id);
    assert.deepStrictEqual(page.errors, []);
  } finally {
    await page.close();
  }
});
