// DOSBox-X, compiled to WebAssembly (the npm package emulators), run under Node with no
// display: a configuration, the files of drive C, and every frame as RGB.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const require = createRequire(import.meta.url);
const dist = path.join(path.dirname(require.resolve("emulators")), "/");
require("emulators"); // the bundle sets globalThis.emulators
const emulators = globalThis.emulators;
emulators.pathPrefix = dist;

// A machine with the DOS program's usual settings: a VGA, a 386 at fixed cycles, no
// sound. autoexec is a list of DOS commands run from C:.
export function config(autoexec, machine = "svga_s3") {
  return `[dosbox]
machine=${machine}
memsize=4
[cpu]
core=normal
cputype=386
cycles=fixed 40000
[mixer]
nosound=true
[sblaster]
sbtype=none
[speaker]
pcspeaker=false
[autoexec]
mount c .
c:
${autoexec.join("\n")}
`;
}

// Starts DOSBox-X with the files (name -> path) on drive C. onFrame(rgb, width, height)
// sees every frame the emulator hands out; the promise gives the command interface.
export async function start(conf, files, onFrame) {
  const init = [{ dosboxConf: conf, jsdosConf: { version: emulators.version } }];
  for (const [name, file] of Object.entries(files)) init.push({ path: name, contents: fs.readFileSync(file) });
  const ci = await emulators.dosboxXNode(init);
  let width = ci.width(), height = ci.height();
  ci.events().onFrameSize((w, h) => { width = w; height = h; });
  ci.events().onFrame((rgb, rgba) => {
    if (rgb) onFrame(rgb, width, height);
    else if (rgba) {
      const out = new Uint8Array(width * height * 3);
      for (let i = 0, j = 0; i < out.length; i += 3, j += 4) { out[i] = rgba[j]; out[i + 1] = rgba[j + 1]; out[i + 2] = rgba[j + 2]; }
      onFrame(out, width, height);
    }
  });
  return ci;
}
