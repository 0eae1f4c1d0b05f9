// The count pairs compared with DOSBox-X: the defaults, 3000 8000, pairs that move the
// split across the logo and the torus with the bottom phase where the defaults have it,
// and pairs that move the bottom phase across the torus and the scroller. "parts": the
// bottom phase's change falls above the torus's lowest row, and the torus under it shows
// DAC entries 129-142, which the demo never loads: black on our machine, the BIOS's
// colours in DOSBox-X (see the README).
export const pairs = [
  [5200, 10400, "agrees"],
  [3000, 8000, "parts"],
  [1500, 14100, "agrees"],
  [2500, 13100, "agrees"],
  [3500, 12100, "agrees"],
  [4500, 11100, "agrees"],
  [6500, 9100, "agrees"],
  [8000, 7600, "agrees"],
  [9500, 6100, "agrees"],
  [11000, 4600, "agrees"],
  [5200, 6000, "parts"],
  [5200, 8000, "parts"],
  [5200, 10900, "agrees"],
  [5200, 11100, "agrees"],
  [4000, 6090, "parts"],
  [4700, 5390, "parts"],
];
