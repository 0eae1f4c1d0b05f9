// The demo's colour bands in DOSBox-X against our machine's, for a table of count pairs:
//
//     node bands.mjs EGATORUS.EXE OURS_DIR OUT_DIR [PAIRS.json [WARM TAKEN]]
//
// OURS_DIR/<delay>-<bottom>.txt are band_lines' records of our machine (one line per
// frame: the Colour Select runs over the 400 shown lines and a hash of every line). Each
// pair runs in one DOSBox-X session, one after another; after a warm-up the frames of
// each run are taken and classified line by line by the colours they show: a line whose
// pixels include a colour of only the torus's bank is that band's, and so on; a line of
// black or of colours two banks share says nothing. A band's first line in DOSBox-X is
// known to lie after the last line of the band above and at or before its own first
// line; ours must lie there, within one line. The 3D area (rows 54-183) of DOSBox-X's
// frames must equal the 3D area of one of our frames line for line, except where the
// expected difference says: there the lines under the bottom phase's change show DAC
// entries 129-142, which the demo never loads.
import fs from "node:fs";
import path from "node:path";
import { config, start } from "./dosbox_x.mjs";
import { png } from "./png.mjs";
import { pairs as tablePairs } from "./pairs.mjs";

// Without PAIRS.json, the table of pairs.mjs; OUT_DIR/bands.json gets every pair's result.
const [exe, oursDir, outDir, pairsFile, warm, taken] = process.argv.slice(2);
const pairs = pairsFile ? JSON.parse(fs.readFileSync(pairsFile, "utf8")) : tablePairs;
const warmFrames = +(warm || 150), takenFrames = +(taken || 60), areaFirst = 108, areaEnd = 368;

function readOurs(file) {
  const banks = {}, frames = [];
  for (const line of fs.readFileSync(file, "utf8").split("\n")) {
    const w = line.split(" ");
    if (w[0] === "bank") banks[w[1]] = w.slice(2).filter((c) => c !== "-").map((c) => parseInt(c, 16));
    if (w[0] !== "frame") continue;
    const li = w.indexOf("lines");
    const bands = w.slice(w.indexOf("bands") + 1, li).map((r) => r.split(":").map(Number));
    frames.push({ number: +w[1], bands, lines: w.slice(li + 1) });
  }
  return { banks, frames };
}

function lineHash(rgb, width, y) {
  let h = 2166136261;
  for (let x = 0; x < 320; ++x) {
    const p = (y * width + x * (width / 320)) * 3;
    for (let c = 0; c < 3; ++c) h = Math.imul(h ^ rgb[p + c], 16777619) >>> 0;
  }
  return h.toString(16).padStart(8, "0");
}

// Which bank a line shows, from its colours: 0 the torus's ramp, 4 the logo's, 8 the
// scroller's (its pulse and the entries the demo leaves alone), -1 unknown.
function classify(rgb, width, y, banks) {
  const only = new Map();
  for (const [cs, colours] of Object.entries(banks)) for (const c of colours) only.set(c, only.has(c) ? -1 : +cs);
  let bank = -1;
  for (let x = 0; x < 320; ++x) {
    const p = (y * width + x * (width / 320)) * 3;
    const c = (rgb[p] << 16) | (rgb[p + 1] << 8) | rgb[p + 2];
    const b = only.has(c) ? only.get(c) : 8;
    if (b < 0) continue;
    if (bank >= 0 && bank !== b) return -2; // two banks on one line
    bank = b;
  }
  return bank;
}

// From classified lines: for each change from one bank to the next, the last line
// known to be the band above and the first line known to be the band below.
function boundaries(classes) {
  const out = [];
  let prev = -1, prevLine = -1;
  classes.forEach((b, y) => {
    if (b < 0) return;
    if (prev >= 0 && b !== prev) out.push({ from: prev, to: b, after: prevLine, at: y });
    prev = b;
    prevLine = y;
  });
  return out;
}

async function runSession(pairs) {
  const results = [];
  let current = -1, graphics = 0, taken = [];
  let resolveAll;
  const finished = new Promise((r) => (resolveAll = r));
  const autoexec = pairs.flatMap(([d, b]) => [`EGATORUS.EXE ${d} ${b}`, "pause >nul"]);
  const ci = await start(config(autoexec), { "EGATORUS.EXE": exe }, (rgb, w, h) => {
    if (current < 0 || taken === null) return;
    if (w !== 640 || h !== 400) {
      graphics = 0;
      return;
    }
    if (++graphics <= warmFrames) return;
    taken.push(Uint8Array.from(rgb));
    if (taken.length === takenFrames) {
      results.push({ pair: pairs[current], frames: taken });
      taken = null; // until the next run's command line
      ci.simulateKeyPress(32);
      if (results.length === pairs.length) resolveAll();
    }
  });
  // The shell echoes each command line: a run's frames are those after its own.
  ci.events().onStdout((text) => {
    const i = pairs.findIndex(([d, b]) => new RegExp(`EGATORUS\\.EXE ${d} ${b}(?!\\d)`).test(text));
    if (i < 0) return;
    current = i;
    graphics = 0;
    taken = [];
  });
  await finished;
  await ci.exit();
  return results;
}

// Sessions of a few pairs each: DOSBox-X's autoexec holds only so many lines.
const runs = [];
for (let i = 0; i < pairs.length; i += 16) runs.push(...(await runSession(pairs.slice(i, i + 16))));
let failures = 0;
const table = [];
for (const { pair, frames } of runs) {
  const [d, b, expect] = pair;
  const ours = readOurs(path.join(oursDir, `${d}-${b}.txt`));
  const steady = ours.frames.slice(100);
  if (steady.length === 0) { // our machine stopped the demo: its stack overflowed
    ++failures;
    table.push({ pair: `${d} ${b}`, delay: d, bottom: b, rows: [], area: "none", ok: false, why: ["our machine stopped the demo"], stopped: true });
    continue;
  }
  // Our bands: the Colour Select runs, the same banks in every steady frame; a change
  // whose write lands near a line's start may fall on either of two lines.
  const bankKey = (f) => f.bands.map((r) => r[1]).join(" ");
  const ourBands = steady[steady.length - 1].bands;
  let ok = steady.every((f) => bankKey(f) === bankKey(steady[steady.length - 1]));
  const changes = ourBands.slice(1).map(([line, to], i) => {
    const all = steady.map((f) => f.bands[i + 1][0]);
    return { from: ourBands[i][1], to, line: Math.min(...all), last: Math.max(...all), exact: new Set(), after: -1, at: 400, agrees: true };
  });
  const bottomLine = changes.length ? changes[changes.length - 1].line : 400;
  const bottomBank = changes.length ? changes[changes.length - 1].to : -1;
  let exactAreas = 0, partedBelow = 0, mixed = 0;
  for (const rgb of frames) {
    const classes = Array.from({ length: 400 }, (_, y) => classify(rgb, 640, y, ours.banks));
    mixed += classes.filter((c) => c === -2).length;
    const found = boundaries(classes);
    const free = new Set(); // lines a write inside a line may give to either band
    for (const c of changes) {
      const x = found.find((f) => f.from === c.from && f.to === c.to);
      if (!x) {
        // No line shows the band below: it agrees unless the band above goes on past ours.
        if (classes.some((k, y) => y > c.last && k === c.from)) c.agrees = false;
        continue;
      }
      if (x.at - x.after === 1) {
        c.exact.add(x.at);
        for (let y = Math.min(x.at, c.line); y < Math.max(x.at, c.last); ++y) free.add(y);
      } else if (x.at - x.after < c.at - c.after) {
        c.after = x.after;
        c.at = x.at;
      }
      if (!(c.last >= x.after && c.line <= x.at + 1)) c.agrees = false;
    }
    // The 3D area line for line against every frame of ours, but for the lines that
    // show the scroller's bank: there the torus shows DAC entries 129-142, which the
    // demo never loads, and those lines only count how often they part.
    const lines = [];
    for (let y = areaFirst; y < areaEnd; ++y) lines.push(lineHash(rgb, 640, y));
    const same = (f, inBank8) => lines.every((h, i) => {
      const y = areaFirst + i;
      return free.has(y) || (y >= bottomLine && bottomBank === 8) !== inBank8 || h === f.lines[y];
    });
    const match = ours.frames.find((f) => same(f, false));
    if (match) ++exactAreas;
    if (match && !same(match, true)) ++partedBelow;
  }
  const why = [!ok && "our banks change from frame to frame", mixed && `${mixed} lines of two banks`, !changes.every((c) => c.agrees) && "bands apart"].filter(Boolean);
  ok = why.length === 0;
    const area = `${exactAreas} of ${frames.length} frames exact` + (partedBelow || expect === "parts" ? `, ${partedBelow} of them parted under the bottom phase` : "");
  const agreed = ok && exactAreas === frames.length && (expect === "parts" ? partedBelow > 0 : partedBelow === 0);
  if (!agreed) ++failures;
  const rows = changes.map((c) => {
    const e = [...c.exact].sort((p, q) => p - q);
    const theirs = e.length ? (e.length > 1 ? `${e[0]}-${e[e.length - 1]}` : `${e[0]}`) : c.at < 400 ? `${c.after + 1}-${c.at}` : "none";
    return { from: c.from, to: c.to, ours: c.line === c.last ? `${c.line}` : `${c.line}-${c.last}`, dosboxX: theirs, agrees: c.agrees };
  });
  table.push({ pair: `${d} ${b}`, delay: d, bottom: b, rows, area, ok: agreed, why, exactAreas, partedBelow, frames: frames.length, bandsAgree: why.length === 0 });
  if (!pairsFile) fs.writeFileSync(path.join(outDir, `dosbox-x-${d}-${b}.png`), png(frames[frames.length - 1], 640, 400));
}
for (const t of table) {
  const bands = t.rows.map((r) => `${r.from}>${r.to} ours ${r.ours} DOSBox-X ${r.dosboxX}${r.agrees ? "" : " DIFFER"}`).join("; ");
  console.log(`${t.ok ? "ok  " : "FAIL"} ${t.pair.padEnd(11)} ${bands}; 3D area ${t.area}${t.why.length ? `; ${t.why.join(", ")}` : ""}`);
}
fs.writeFileSync(path.join(outDir, "bands.json"), JSON.stringify(table, null, 1));
console.log(`${table.length - failures} passed, ${failures} failed`);
process.exit(failures ? 1 : 0);
