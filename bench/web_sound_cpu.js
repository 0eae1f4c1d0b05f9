// What the page's sound costs: the CPU of headless Chromium, summed over all its
// processes, showing the page paced at the adapter's rate without the card (?music=0),
// with the song but no gesture yet (the machine synthesises, nothing is played), and
// playing (after a click: the worklet and the audio output too), beside a blank page and
// beside the page without the card making the cheapest sound WebAudio makes (one
// OscillatorNode into the destination, after a click): the browser's own cost of sound.
// Each in a browser of its own, in turns, ROUNDS times; the median of each.
//
//   make web && node bench/web_sound_cpu.js [SECONDS=20] [ROUNDS=3]
//
// Needs tests/web's playwright-core (make web-test installs it) and Debian's chromium.
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const root = path.resolve(__dirname, '..');
const { chromium } = require(path.join(root, 'tests/web/node_modules/playwright-core'));
const { serve } = require(path.join(root, 'tests/web/serve'));

const seconds = Number(process.argv[2]) || 20;
const rounds = Number(process.argv[3]) || 3;
const tick = 100; // clock ticks per second in /proc (USER_HZ)

// User and system time of every process below pid (the browser this script started and
// its own processes), in seconds, by pid.
function treeTimes(pid) {
  const parents = new Map();
  for (const p of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(p), { ppid: Number(f[1]), cpu: (Number(f[11]) + Number(f[12])) / tick });
    } catch { /* gone meanwhile */ }
  }
  const out = new Map(), todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    if (p !== pid && parents.has(p)) out.set(p, parents.get(p).cpu);
    for (const [c, v] of parents) if (v.ppid === p) todo.push(c);
  }
  return out;
}

async function measure(base, variant) {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true });
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
    await page.goto(variant.url(base));
    if (variant.click) await page.click('h1');
    if (variant.setup) await page.evaluate(variant.setup);
    await page.waitForTimeout(4000); // loaded and settled
    const pid = process.pid;
    const before = treeTimes(pid), t0 = process.hrtime.bigint();
    await page.waitForTimeout(seconds * 1000);
    const after = treeTimes(pid), t1 = process.hrtime.bigint();
    let cpu = 0;
    for (const [p, v] of after) cpu += v - (before.get(p) || 0);
    const check = variant.check ? await page.evaluate(variant.check) : '';
    return { percent: (100 * cpu) / (Number(t1 - t0) / 1e9), check };
  } finally {
    await browser.close();
  }
}

const sound = () => {
  const d = document.getElementById('sound').dataset;
  return `${d.state}, peak ${d.peak || '-'}, underruns ${d.underruns || '-'}`;
};
const variants = [
  { name: 'blank page', url: () => 'about:blank' },
  { name: 'page, ?music=0 (no card)', url: (b) => b + '?music=0', check: sound },
  { name: 'page, the song, no gesture', url: (b) => b, check: sound },
  { name: 'page, the song playing', url: (b) => b, click: true, check: sound },
  { name: 'page, ?music=0, an oscillator', url: (b) => b + '?music=0', click: true,
    setup: () => {
      const ctx = new AudioContext({ latencyHint: 'interactive' });
      const tone = new OscillatorNode(ctx);
      tone.connect(new GainNode(ctx, { gain: 0.1 })).connect(ctx.destination);
      tone.start();
      window.benchSound = ctx; // kept alive
      return ctx.resume();
    },
    check: () => window.benchSound.state },
];

(async () => {
  const { server, url } = await serve(path.join(root, process.env.EGATORUS_WEB || 'build/web'));
  const results = variants.map(() => []);
  try {
    for (let r = 0; r < rounds; ++r)
      for (let i = 0; i < variants.length; ++i) {
        const m = await measure(url, variants[i]);
        results[i].push(m.percent);
        console.log(`round ${r + 1}: ${variants[i].name}: ${m.percent.toFixed(1)} % ${m.check}`);
      }
  } finally {
    server.close();
  }
  const median = (a) => [...a].sort((x, y) => x - y)[a.length >> 1];
  console.log(`\n% of a core, summed over the browser's processes, over ${seconds} s (median of ${rounds}):`);
  variants.forEach((v, i) => console.log(`  ${v.name.padEnd(30)} ${median(results[i]).toFixed(1)} %`));
})();
