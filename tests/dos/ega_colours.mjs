// DOSBox's picture of the demo on its EGA against ours, colour for colour:
//
//     node ega_colours.mjs DOSBOX.png OURS.png
//
// The logo band (rows 0-49, the same in both pages and in every frame) must be the same
// pixel for pixel, and every colour of DOSBox's picture must be one of ours: in mode 0Dh
// both show the sixteen RGBI colours of the palette, not its six-bit reading.
import fs from "node:fs";
import { readPng } from "./png.mjs";

const [theirs, ours] = process.argv.slice(2).map((f) => readPng(fs.readFileSync(f)));
const at = (p, x, y) => {
  const i = ((y * p.height) / 200) * p.width + (x * p.width) / 320;
  return (p.rgb[i * 3] << 16) | (p.rgb[i * 3 + 1] << 8) | p.rgb[i * 3 + 2];
};
const hex = (c) => c.toString(16).padStart(6, "0");
let differ = 0, first = "";
for (let y = 0; y < 50; ++y)
  for (let x = 0; x < 320; ++x)
    if (at(theirs, x, y) !== at(ours, x, y)) {
      if (!differ++) first = `row ${y} x ${x}: DOSBox ${hex(at(theirs, x, y))}, ours ${hex(at(ours, x, y))}`;
    }
const colours = (p) => new Set(Array.from({ length: 64000 }, (_, i) => at(p, i % 320, Math.floor(i / 320))));
const ourColours = colours(ours), theirColours = [...colours(theirs)];
const foreign = theirColours.filter((c) => !ourColours.has(c));
console.log(`ega-colours: logo band ${differ ? `${differ} pixels differ (${first})` : "the same"}; DOSBox's ${theirColours.length} colours ${theirColours.map(hex).sort().join(" ")}${foreign.length ? `, not ours: ${foreign.map(hex).join(" ")}` : ", all ours"}`);
process.exit(differ || foreign.length ? 1 : 0);
