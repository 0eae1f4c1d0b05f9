// Where Chromium's time goes, thread by thread, for the page and the bare canvas side by
// side (make web; make web-test installs Chromium and playwright-core):
//
//   node bench/web/trace.js [SECONDS] [DEPTH] [CASE...]
//
// Each case (page: the demo's page without the card, song: as it comes, bare: the bare
// canvas, or a path with a query on the page's server, such as '?crt=1') is traced for
// SECONDS (default 4) in a browser of its own at 1280 x 800, after 3 s to settle, with
// the timeline's, the compositor's, the display compositor's, Blink's, the GPU's and
// V8's categories. For every thread that worked, the events up to DEPTH (default 3)
// levels deep, by name: the thread's own processor time they took (ms a second), their
// wall time, and how many a second. Tracing costs time of its own (its thread, and more
// in every traced event): compare the cases with each other, a frame with a frame, not
// with untraced figures. The animation frames stay at 60 a second with these categories;
// the timeline's disabled-by-default ones bring them down to about 35 here.
'use strict';
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const root = path.resolve(__dirname, '../..');
const { chromium } = require(path.join(root, 'tests/web/node_modules/playwright-core'));
const { serve } = require(path.join(root, 'tests/web/serve'));

const seconds = Number(process.argv[2] || 4);
const depth = Number(process.argv[3] || 3);
const cases = process.argv.length > 4 ? process.argv.slice(4) : ['page', 'bare'];
const webDir = path.resolve(root, process.env.EGATORUS_WEB || 'build/web');
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';
const categories = ['devtools.timeline', 'cc', 'viz', 'blink', 'gpu', 'toplevel', 'v8'];

// The trace's complete events by thread, each thread's events summed by name up to depth.
function summary(trace) {
  const events = trace.traceEvents || trace;
  const threadNames = new Map(), processNames = new Map();
  let t0 = Infinity, t1 = 0;
  const byThread = new Map();
  for (const e of events) {
    if (e.ph === 'M' && e.name === 'thread_name') threadNames.set(`${e.pid}/${e.tid}`, e.args.name);
    if (e.ph === 'M' && e.name === 'process_name') processNames.set(e.pid, e.args.name);
    if (e.ph !== 'X' || !e.dur) continue;
    t0 = Math.min(t0, e.ts);
    t1 = Math.max(t1, e.ts + e.dur);
    const k = `${e.pid}/${e.tid}`;
    if (!byThread.has(k)) byThread.set(k, []);
    byThread.get(k).push(e);
  }
  const perSecond = 1e6 / (t1 - t0);
  const out = [];
  for (const [k, list] of byThread) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const open = [], names = new Map();
    let cpu = 0;
    for (const e of list) {
      while (open.length && open[open.length - 1].ts + open[open.length - 1].dur <= e.ts) open.pop();
      if (open.length <= depth) {
        const name = '  '.repeat(open.length) + e.name;
        const a = names.get(name) || { cpu: 0, wall: 0, n: 0 };
        a.cpu += e.tdur || 0;
        a.wall += e.dur;
        ++a.n;
        names.set(name, a);
        if (!open.length) cpu += e.tdur || 0;
      }
      open.push(e);
    }
    const pid = Number(k.split('/')[0]);
    out.push({ thread: `${processNames.get(pid) || pid} ${threadNames.get(k) || k}`, cpu: (cpu * perSecond) / 1e3,
               names: [...names].map(([name, a]) => ({ name, cpu: (a.cpu * perSecond) / 1e3, wall: (a.wall * perSecond) / 1e3,
                                                       n: a.n * perSecond })) });
  }
  return out.filter((t) => t.cpu >= 5).sort((a, b) => b.cpu - a.cpu);
}

(async () => {
  const web = await serve(webDir);
  const bench = await serve(__dirname);
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'egatorus-trace-'));
  const urls = { page: web.url + '?music=0', song: web.url, bare: bench.url + 'bare.html' };
  try {
    for (const c of cases) {
      const browser = await chromium.launch({ executablePath, headless: true });
      try {
        const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
        await page.goto(urls[c] || web.url + c);
        await page.waitForTimeout(3000);
        const file = path.join(dir, 'trace.json');
        await browser.startTracing(page, { path: file, categories });
        await page.waitForTimeout(seconds * 1000);
        await browser.stopTracing();
        console.log(`== ${c}`);
        for (const t of summary(JSON.parse(fs.readFileSync(file, 'utf8')))) {
          console.log(`${t.thread}: ${t.cpu.toFixed(1)} ms of processor a second`);
          for (const e of t.names.sort((a, b) => b.cpu - a.cpu).filter((e) => e.cpu >= 0.5))
            console.log(`  ${e.cpu.toFixed(1).padStart(6)} ms/s (${e.wall.toFixed(1)} wall) ${e.n.toFixed(1).padStart(6)}/s  ${e.name}`);
        }
      } finally {
        await browser.close();
      }
    }
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
    web.server.close();
    bench.server.close();
  }
})();
