// The processor time of the browser a bench started: every process below this one,
// summed, as a share of one core over a stretch of wall-clock time.
'use strict';
const fs = require('node:fs');

const tick = 100; // clock ticks per second in /proc (USER_HZ)

// User and system time of every process below pid, in seconds, by pid.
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

// The per cent of a core the browser's processes take while the page waits `seconds`.
// A process that ends meanwhile takes its time with it: the share is a floor.
async function cpuPercent(page, seconds) {
  const before = treeTimes(process.pid), t0 = process.hrtime.bigint();
  await page.waitForTimeout(seconds * 1000);
  const after = treeTimes(process.pid), t1 = process.hrtime.bigint();
  let cpu = 0;
  for (const [p, v] of after) cpu += v - (before.get(p) || 0);
  return (100 * cpu) / (Number(t1 - t0) / 1e9);
}

module.exports = { cpuPercent };
