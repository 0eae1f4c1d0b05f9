// The machine's own time between two sleeps at the adapter's 70 Hz, beside its time a
// frame flat out (make web; make web-test installs Chromium and playwright-core):
//
//   node bench/web/between.js [SECONDS] [CASE...]
//
// Each case (a query on the page's server, default '?music=0'; 'bare' for the bare canvas;
// 'loop' for a fixed loop over 1 MB of a typed array, once in each of 300 animation
// callbacks and 300 times back to back: what a cold start costs any page here)
// runs in a browser of its
// own at 1280 x 800, after 3 s to settle. The page's animation callbacks, its microtasks
// and its timers are timed with the browser's clock (performance.now() around each): the
// callbacks that end one of the machine's sleeps run the machine until it sleeps again.
// Timed and counted besides: requestAnimationFrame and putImageData themselves, the page's
// script told of the machine's frames (onFrame, with its drawing), and, by the sleep's own
// clock (globalThis.egatorusSleepTimes, sleep.js), the winding back of the stack after a
// sleep, the machine's run to its next sleep and the unwinding; counted: the browser's clock read, the machine's frames and
// sleeps; all a second and per displayed frame. Then the page flat out (?flatout=20000)
// for the machine's cost a frame unpaced, in the same browser.
'use strict';
const path = require('node:path');
const root = path.resolve(__dirname, '../..');
const { chromium } = require(path.join(root, 'tests/web/node_modules/playwright-core'));
const { serve } = require(path.join(root, 'tests/web/serve'));

const seconds = Number(process.argv[2] || 5);
const cases = process.argv.length > 3 ? process.argv.slice(3) : ['?music=0'];
const webDir = path.resolve(root, process.env.EGATORUS_WEB || 'build/web');
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';

// In the page before its scripts: every animation callback, microtask and timer timed, by
// kind (the machine's wake-up is the one whose source names wake).
function instrument() {
  const now = performance.now.bind(performance);
  const s = (window.__between = { on: false, kinds: {}, clock: 0, puts: 0 });
  window.egatorusSleepTimes = {};
  const add = (kind, ms) => {
    if (!s.on) return;
    const k = (s.kinds[kind] ||= { n: 0, ms: 0, max: 0 });
    k.n++;
    k.ms += ms;
    k.max = Math.max(k.max, ms);
  };
  const timed = (kind, f) =>
    function (...args) {
      const t = now();
      try {
        return f.apply(this, args);
      } finally {
        add(kind, now() - t);
      }
    };
  const kindOf = (f, base) => base + (/wake/.test(String(f)) ? ' (the machine)' : ' ' + (f.name || 'anonymous'));
  const raf = window.requestAnimationFrame.bind(window);
  const rafCall = timed('requestAnimationFrame itself', raf);
  window.requestAnimationFrame = (f) => rafCall(timed(kindOf(f, 'animation frame'), f));
  const qm = window.queueMicrotask.bind(window);
  window.queueMicrotask = (f) => qm(timed(kindOf(f, 'microtask'), f));
  const st = window.setTimeout.bind(window);
  window.setTimeout = (f, ...rest) => st(typeof f === 'function' ? timed(kindOf(f, 'timer'), f) : f, ...rest);
  // The page's script as the module calls it: the module's options, wrapped as they are given.
  let create;
  Object.defineProperty(window, 'createEgatorus', {
    configurable: true,
    get: () => create && ((options) => create({ ...options, onFrame: timed('onFrame (the page told, and drawing)', options.onFrame) })),
    set: (f) => (create = f),
  });
  performance.now = () => {
    if (s.on) s.clock++;
    return now();
  };
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = timed('putImageData itself', function (...args) {
    if (s.on) s.puts++;
    s.frames++; // the bare canvas's frames: one picture each
    return put.apply(this, args);
  });
}

// The loop's time in an animation callback beside its time warm, in a blank page.
async function loop(page) {
  return page.evaluate(async () => {
    const a = new Uint32Array(1 << 18);
    const work = () => {
      let s = 0;
      for (let k = 0; k < 4; k++)
        for (let i = 0; i < a.length; i += 16) {
          a[i] = (a[i] + i) | 0;
          s ^= a[i];
        }
      return s;
    };
    for (let i = 0; i < 200; i++) work();
    const t = performance.now();
    for (let i = 0; i < 300; i++) work();
    const warm = (performance.now() - t) / 300;
    const cold = [];
    await new Promise((done) => {
      const f = () => {
        const t0 = performance.now();
        work();
        cold.push(performance.now() - t0);
        if (cold.length < 300) requestAnimationFrame(f);
        else done();
      };
      requestAnimationFrame(f);
    });
    return { warm, cold: cold.reduce((x, y) => x + y) / cold.length };
  });
}

(async () => {
  const web = await serve(webDir);
  const bench = await serve(__dirname);
  try {
    for (const c of cases) {
      if (c === 'loop') {
        const browser = await chromium.launch({ executablePath, headless: true });
        const page = await browser.newPage();
        await page.goto(bench.url + 'blank.html');
        const r = await loop(page);
        console.log(`loop over 1 MB: ${(1000 * r.cold).toFixed(0)} us in an animation callback, ${(1000 * r.warm).toFixed(0)} us back to back`);
        await browser.close();
        continue;
      }
      const browser = await chromium.launch({ executablePath, headless: true });
      try {
        const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
        await page.addInitScript(instrument);
        const bare = c === 'bare';
        await page.goto(bare ? bench.url + 'bare.html' : web.url + c);
        await page.waitForTimeout(3000);
        const frameOf = () => page.evaluate(() => Number(document.body.dataset.frame ?? window.__between.frames));
        await page.evaluate(() => (window.__between.frames = 0));
        const f0 = await frameOf();
        const sleeps0 = await page.evaluate(() => ({ ...window.egatorusSleepTimes }));
        await page.evaluate(() => (window.__between.on = true));
        await page.waitForTimeout(seconds * 1000);
        const s = await page.evaluate(() => ((window.__between.on = false), window.__between));
        const sleeps1 = await page.evaluate(() => ({ ...window.egatorusSleepTimes }));
        const frames = (await frameOf()) - f0;
        const fps = frames / seconds;
        const n = (sleeps1.sleeps || 0) - (sleeps0.sleeps || 0);
        const clock = s.clock - 4 * n; // not the sleep's own timing: four reads a turn
        console.log(`${c}: ${fps.toFixed(1)} displayed frames a second, the clock read ${(clock / seconds).toFixed(0)} times ` +
                    `a second (${(clock / frames).toFixed(1)} a frame), putImageData ${(s.puts / seconds).toFixed(1)} a second`);
        for (const [kind, k] of Object.entries(s.kinds).sort((a, b) => b[1].ms - a[1].ms))
          console.log(`  ${kind}: ${(k.n / seconds).toFixed(1)} a second, ${(1000 * k.ms / k.n).toFixed(0)} us each ` +
                      `(max ${(1000 * k.max).toFixed(0)}), ${(100 * k.ms / 1000 / seconds).toFixed(2)} % of a core, ` +
                      `${(1000 * k.ms / frames).toFixed(0)} us a displayed frame`);
        if (n > 0)
          console.log(`  ${(n / seconds).toFixed(1)} sleeps a second, each: ` +
                      ['rewind', 'run', 'unwind'].map((k) => `${k} ${(1000 * (sleeps1[k] - sleeps0[k]) / n).toFixed(0)} us`).join(', '));
        if (bare) continue;
        const flat = await browser.newPage();
        await flat.goto(web.url + '?flatout=20000');
        await flat.waitForFunction(() => document.body.dataset.state === 'ended', null, { timeout: 600000 });
        const rate = Number(await flat.evaluate(() => document.body.dataset.flatout));
        console.log(`  flat out: ${rate} frames a second, ${(1e6 / rate).toFixed(0)} us a frame`);
      } finally {
        await browser.close();
      }
    }
  } finally {
    web.server.close();
    bench.server.close();
  }
})();
