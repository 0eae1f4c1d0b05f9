// What the page's sound costs: the CPU of headless Chromium, summed over all its
// processes, showing the page paced at the adapter's rate without the card (?music=0),
// with the song but no gesture yet (the machine synthesises, nothing is played), and
// playing (after a click: the worklet and the audio output too), beside a blank page and
// beside the page without the card making the cheapest sound WebAudio makes (one
// OscillatorNode into the destination, after a click): the browser's own cost of sound;
// and beside the page's own worklet playing the silence of an empty queue (the cost of a
// worklet as such).
// Each in a browser of its own, in turns, ROUNDS times; the median of each.
//
//   make web && node bench/web/sound_cpu.js [SECONDS=20] [ROUNDS=3]
//
// With EGATORUS_WEB_BEFORE naming another build's page folder, each page variant runs on
// both builds, in alternating turns, and the two columns stand side by side (and
// EGATORUS_WEB_MORE=DIR:DIR... adds more columns, for trying a change's variants);
// SOUND_CPU_ONLY=REGEX keeps the variants whose names it matches.
//
// Needs tests/web's playwright-core (make web-test installs it) and Debian's chromium.
'use strict';
const path = require('node:path');
const root = path.resolve(__dirname, '../..');
const { chromium } = require(path.join(root, 'tests/web/node_modules/playwright-core'));
const { serve } = require(path.join(root, 'tests/web/serve'));
const { cpuPercent } = require('./cpu');

const seconds = Number(process.argv[2]) || 20;
const rounds = Number(process.argv[3]) || 3;
const before = process.env.EGATORUS_WEB_BEFORE;
async function measure(base, variant) {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium', headless: true });
  try {
    const page = await browser.newPage({ viewport: { width: 1000, height: 900 } });
    await page.goto(variant.url(base));
    if (variant.click) await page.click('h1');
    if (variant.setup) await page.evaluate(variant.setup);
    await page.waitForTimeout(4000); // loaded and settled
    const percent = await cpuPercent(page, seconds);
    const check = variant.check ? await page.evaluate(variant.check) : '';
    return { percent, check };
  } finally {
    await browser.close();
  }
}

const sound = () => {
  const d = document.getElementById('sound').dataset;
  return `${d.state}, peak ${d.peak || '-'}, underruns ${d.underruns || '-'}`;
};
const variants = [
  { name: 'blank page', url: () => 'about:blank', once: true },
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
  // The page's own worklet with nothing sent to it: the cost of a worklet as such, apart
  // from the samples' way to it and what it does with them.
  { name: 'page, ?music=0, idle worklet', url: (b) => b + '?music=0', click: true,
    setup: async () => {
      const ctx = new AudioContext({ latencyHint: 'interactive' });
      await ctx.audioWorklet.addModule('sound-worklet.js');
      const node = new AudioWorkletNode(ctx, 'egatorus-sound',
                                        { numberOfInputs: 0, outputChannelCount: [2], processorOptions: { inRate: 49716 } });
      node.connect(ctx.destination);
      window.benchSound = ctx;
      return ctx.resume();
    },
    check: () => window.benchSound.state },
];

if (process.env.SOUND_CPU_ONLY) {
  const only = new RegExp(process.env.SOUND_CPU_ONLY);
  variants.splice(0, variants.length, ...variants.filter((v) => only.test(v.name)));
}

(async () => {
  const builds = [{ name: 'now', dir: path.resolve(root, process.env.EGATORUS_WEB || 'build/web') }];
  if (before) builds.unshift({ name: 'before', dir: path.resolve(before) });
  for (const dir of (process.env.EGATORUS_WEB_MORE || '').split(':').filter(Boolean))
    builds.push({ name: path.basename(dir), dir: path.resolve(dir) });
  for (const b of builds) b.server = await serve(b.dir);
  // The blank page once a round; every other variant on each build, the builds' order
  // alternating from round to round.
  const results = variants.map(() => builds.map(() => []));
  try {
    for (let r = 0; r < rounds; ++r)
      for (let i = 0; i < variants.length; ++i) {
        const order = builds.map((b, k) => (k + r) % builds.length);
        for (const k of variants[i].once ? [order[0]] : order) {
          const m = await measure(builds[k].server.url, variants[i]);
          results[i][k].push(m.percent);
          const which = builds.length > 1 && !variants[i].once ? ` (${builds[k].name})` : '';
          console.log(`round ${r + 1}: ${variants[i].name}${which}: ${m.percent.toFixed(1)} % ${m.check}`);
        }
      }
  } finally {
    for (const b of builds) b.server.server.close();
  }
  const median = (a) => (a.length ? [...a].sort((x, y) => x - y)[a.length >> 1].toFixed(1) + ' %' : '');
  console.log(`\n% of a core, summed over the browser's processes, over ${seconds} s (median of ${rounds}):`);
  if (builds.length > 1)
    console.log(`  ${''.padEnd(30)} ${builds.map((b) => b.name.slice(0, 8).padStart(8)).join(' ')}`);
  variants.forEach((v, i) => {
    const cells = results[i].map((a) => median(a).padStart(8));
    console.log(`  ${v.name.padEnd(30)} ${v.once ? cells.find((c) => c.trim()) : cells.join(' ')}`);
  });
  for (const b of builds) console.log(`  ${b.name}: ${b.dir}`);
})();
