// Where the page's main thread spends its time, by function: V8's sampling profiler over
// the page (make web; make web-test installs Chromium and playwright-core):
//
//   node bench/web/profile.js [SECONDS] [TOP] [CASE...]
//
// Each case (a path with a query on the page's server, default '?music=0'; 'bare' for the
// bare canvas) runs in a browser of its own at 1280 x 800, after 3 s to settle, and is
// sampled every 100 microseconds for SECONDS (default 5). For the TOP (default 25)
// functions (by their time with callees with BY_TOTAL=1), their own time and the time with what they call, in milliseconds a second;
// the module's functions named from its symbol map (EGATORUS_SYMBOLS, default the build's
// build/web-build/egatorus.js.symbols); PROFILE_OUT=FILE keeps the profile itself
// (Chromium's .cpuprofile, for DevTools). The profiler costs time of its own: compare the
// functions with each other and cases with cases, not with untraced figures.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const root = path.resolve(__dirname, '../..');
const { chromium } = require(path.join(root, 'tests/web/node_modules/playwright-core'));
const { serve } = require(path.join(root, 'tests/web/serve'));

const seconds = Number(process.argv[2] || 5);
const top = Number(process.argv[3] || 25);
const cases = process.argv.length > 4 ? process.argv.slice(4) : ['?music=0'];
const webDir = path.resolve(root, process.env.EGATORUS_WEB || 'build/web');
const symbolsFile = path.resolve(root, process.env.EGATORUS_SYMBOLS || 'build/web-build/egatorus.js.symbols');
const executablePath = process.env.CHROMIUM || '/usr/bin/chromium';

const symbols = new Map();
if (fs.existsSync(symbolsFile))
  for (const line of fs.readFileSync(symbolsFile, 'utf8').split('\n')) {
    const colon = line.indexOf(':');
    if (colon > 0) symbols.set(line.slice(0, colon), line.slice(colon + 1));
  }

const nameOf = (frame) => {
  const wasm = /^\$?(?:wasm-function\[)?(\d+)\]?$/.exec(frame.functionName);
  if (frame.url.includes('wasm') && wasm && symbols.has(wasm[1])) return symbols.get(wasm[1]);
  const m = /wasm-function\[(\d+)\]/.exec(frame.functionName);
  if (m && symbols.has(m[1])) return symbols.get(m[1]);
  return (frame.functionName || '(anonymous)') + (frame.url ? ' ' + path.basename(frame.url) : '');
};

// Self and total time by function name, in ms a second of the profile.
function summary(profile) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const self = new Map(), total = new Map();
  const dts = profile.timeDeltas;
  for (let i = 0; i < profile.samples.length; ++i) {
    const dt = (dts[i + 1] ?? dts[i]) / 1000; // ms until the next sample
    let id = profile.samples[i];
    const leaf = nameOf(nodes.get(id).callFrame);
    self.set(leaf, (self.get(leaf) || 0) + dt);
    const seen = new Set();
    for (; id !== undefined; id = parent.get(id)) {
      const name = nameOf(nodes.get(id).callFrame);
      if (seen.has(name)) continue;
      seen.add(name);
      total.set(name, (total.get(name) || 0) + dt);
    }
  }
  const span = (profile.endTime - profile.startTime) / 1e6;
  return { self, total, span };
}

(async () => {
  const web = await serve(webDir);
  const bench = await serve(__dirname);
  try {
    for (const c of cases) {
      const url = c === 'bare' ? bench.url + 'bare.html' : web.url + c;
      const browser = await chromium.launch({ executablePath, headless: true });
      try {
        const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
        await page.goto(url);
        await page.waitForTimeout(3000);
        const cdp = await page.context().newCDPSession(page);
        await cdp.send('Profiler.enable');
        await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
        await cdp.send('Profiler.start');
        await page.waitForTimeout(seconds * 1000);
        const { profile } = await cdp.send('Profiler.stop');
        if (process.env.PROFILE_OUT) fs.writeFileSync(process.env.PROFILE_OUT, JSON.stringify(profile));
        const { self, total, span } = summary(profile);
        console.log(`${c}: ${span.toFixed(1)} s sampled; ms a second, own (with callees)`);
        const byTotal = process.env.BY_TOTAL === '1';
        const rows = [...(byTotal ? total : self)].sort((a, b) => b[1] - a[1]).slice(0, top).map(([n]) => [n, self.get(n) || 0]);
        for (const [name, ms] of rows)
          console.log(`  ${(ms / span).toFixed(2).padStart(7)} (${(total.get(name) / span).toFixed(2).padStart(7)})  ${name.slice(0, 110)}`);
      } finally {
        await browser.close();
      }
    }
  } finally {
    web.server.close();
    bench.server.close();
  }
})();
