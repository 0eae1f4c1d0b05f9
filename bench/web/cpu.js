// The processor time of the browser a bench started: every process below this one,
// summed, as a share of one core over a stretch of wall-clock time; and the same time by
// thread, named by the process's kind (browser, renderer, gpu-process, utility) and the
// thread's own name (CrRendererMain shows as "chromium", Compositor, VizCompositorTh...).
'use strict';
const fs = require('node:fs');

const tick = 100; // clock ticks per second in /proc (USER_HZ)

// The fields after a /proc stat line's command name, and that name.
function statOf(file) {
  const stat = fs.readFileSync(file, 'utf8');
  const close = stat.lastIndexOf(')');
  return { name: stat.slice(stat.indexOf('(') + 1, close), f: stat.slice(close + 2).split(' ') };
}
const cpuOf = (f) => (Number(f[11]) + Number(f[12])) / tick;

// Every process below pid.
function below(pid) {
  const parents = new Map();
  for (const p of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(p)) continue;
    try {
      parents.set(Number(p), Number(statOf(`/proc/${p}/stat`).f[1]));
    } catch { /* gone meanwhile */ }
  }
  const out = [], todo = [pid];
  while (todo.length) {
    const p = todo.pop();
    if (p !== pid) out.push(p);
    for (const [c, parent] of parents) if (parent === p) todo.push(c);
  }
  return out;
}

// User and system time of every process below pid, in seconds, by pid; with threads, of
// every thread, by pid/tid, with the name it is summed under.
function times(pid, threads) {
  const out = new Map();
  for (const p of below(pid)) {
    try {
      if (!threads) {
        out.set(String(p), { name: '', cpu: cpuOf(statOf(`/proc/${p}/stat`).f) });
        continue;
      }
      const kind = /--type=([\w-]+)/.exec(fs.readFileSync(`/proc/${p}/cmdline`, 'utf8'));
      for (const t of fs.readdirSync(`/proc/${p}/task`)) {
        const s = statOf(`/proc/${p}/task/${t}/stat`);
        out.set(`${p}/${t}`, { name: `${kind ? kind[1] : 'browser'} ${s.name}`, cpu: cpuOf(s.f) });
      }
    } catch { /* gone meanwhile */ }
  }
  return out;
}

// The per cent of a core the browser's processes take while the page waits `seconds`
// (total), and with threads its split by thread name (threads: [name, per cent], largest
// first). A process or thread that ends meanwhile takes its time with it: a floor.
async function cpuShares(page, seconds, { threads = false } = {}) {
  const before = times(process.pid, threads), t0 = process.hrtime.bigint();
  await page.waitForTimeout(seconds * 1000);
  const after = times(process.pid, threads), t1 = process.hrtime.bigint();
  const wall = Number(t1 - t0) / 1e9;
  let total = 0;
  const byName = new Map();
  for (const [k, v] of after) {
    const cpu = v.cpu - (before.get(k)?.cpu || 0);
    total += cpu;
    byName.set(v.name, (byName.get(v.name) || 0) + cpu);
  }
  const split = [...byName].map(([name, cpu]) => [name, (100 * cpu) / wall]).sort((a, b) => b[1] - a[1]);
  return { total: (100 * total) / wall, threads: threads ? split : [] };
}

async function cpuPercent(page, seconds) {
  return (await cpuShares(page, seconds)).total;
}

module.exports = { cpuPercent, cpuShares };
