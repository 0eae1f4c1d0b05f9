// The plane of the two counts as a picture: where DOSBox-X and our machine agree.
//
//     node plane.mjs BANDS.json OUT.png
//
// BANDS.json is what bands.mjs writes for a grid of pairs; the grid in the README's
// picture (docs/dosbox-x-plane.png) was made with
//
//     node -e 'const p = []; for (let d = 500; d <= 14000; d += 900) for (let b = 1000; b <= 16500; b += 1000) p.push([d, b]);
//              require("fs").writeFileSync("grid.json", JSON.stringify(p))'
//     (for each pair: build/tools/band_lines 200 D B > ours/D-B.txt)
//     node tests/dos/bands.mjs build/dos/EGATORUS.EXE ours out grid.json 120 20
//     node tests/dos/plane.mjs out/bands.json docs/dosbox-x-plane.png
//
// delayTime runs to the right, bottomTime upwards, one cell a pair: green where the
// bands and the 3D area agree, yellow where they agree but for the torus under the
// bottom phase (DAC entries 129-142), orange where the bands agree and the 3D area is
// none of our frames, red where the bands part, grey where our machine stopped the demo.
import fs from "node:fs";
import { png } from "./png.mjs";

const [input, output] = process.argv.slice(2);
const results = JSON.parse(fs.readFileSync(input, "utf8"));
const delays = [...new Set(results.map((r) => r.delay))].sort((a, b) => a - b);
const bottoms = [...new Set(results.map((r) => r.bottom))].sort((a, b) => a - b);
const cell = 24, left = 56, top = 16, bottomMargin = 40;
const width = left + delays.length * cell + 16, height = top + bottoms.length * cell + bottomMargin;
const rgb = new Uint8Array(width * height * 3).fill(255);
const put = (x, y, c) => {
  if (x < 0 || y < 0 || x >= width || y >= height) return;
  rgb.set([c >> 16, (c >> 8) & 255, c & 255], (y * width + x) * 3);
};
const box = (x0, y0, w, h, c) => { for (let y = y0; y < y0 + h; ++y) for (let x = x0; x < x0 + w; ++x) put(x, y, c); };

// Digits of 3 x 5 pixels, drawn twice as large.
const glyphs = { 0: "111101101101111", 1: "010110010010111", 2: "111001111100111", 3: "111001111001111", 4: "101101111001001",
  5: "111100111001111", 6: "111100111101111", 7: "111001001001001", 8: "111101111101111", 9: "111101111001111" };
const text = (s, x, y) => {
  for (const ch of String(s)) {
    const g = glyphs[ch];
    if (g) for (let i = 0; i < 15; ++i) if (g[i] === "1") box(x + (i % 3) * 2, y + Math.floor(i / 3) * 2, 2, 2, 0x202020);
    x += 8;
  }
};

const colour = (r) => {
  if (r.stopped) return 0x9a9a9a;
  if (!r.bandsAgree) return 0xd8433c;
  if (r.exactAreas !== r.frames) return 0xf08c1a;
  return r.partedBelow ? 0xf0d040 : 0x4caf50;
};
for (const r of results) {
  const x = left + delays.indexOf(r.delay) * cell, y = top + (bottoms.length - 1 - bottoms.indexOf(r.bottom)) * cell;
  box(x + 1, y + 1, cell - 2, cell - 2, colour(r));
}
delays.forEach((d, i) => { if (i % 3 === 0) text(d, left + i * cell, top + bottoms.length * cell + 6); });
bottoms.forEach((b, i) => { if (i % 2 === 0) text(b, 4, top + (bottoms.length - 1 - i) * cell + 7); });
// delayTime + bottomTime = one VGA frame (17,025 PIT clocks): above it the timed work skips frames.
for (let x = left; x < left + delays.length * cell; ++x) {
  const d = delays[0] + ((x - left - cell / 2) / cell) * (delays[1] - delays[0]);
  const b = 17025 - d, y = top + (bottoms.length - 1 - (b - bottoms[0]) / (bottoms[1] - bottoms[0])) * cell + cell / 2;
  if (y >= top && y < top + bottoms.length * cell) box(x, Math.round(y), 1, 1, 0x202020);
}
fs.writeFileSync(output, png(rgb, width, height));
