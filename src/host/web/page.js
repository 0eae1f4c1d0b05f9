// The page: runs the machine (egatorus.js, compiled from the same sources as the
// native program) and shows its displayed frames on the canvas at the animation
// callbacks. The machine paces itself by its frames' end times against the browser's
// clock, so the page shows the adapter's rate whatever the display's refresh rate.
//
// Address options: ?frames=N stops at displayed frame N (numbered from 0, as the
// headless runner's frame hashes are) and shows it; ?ega=1, ?delay=D&bottom=B set the
// controls; ?flatout=N runs N displayed frames as fast as the machine goes, nothing
// drawn, and reports the rate.
'use strict';
(() => {
  const W = 320, H = 200;
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const ctx = canvas.getContext('2d');
  const image = ctx.createImageData(W, H);
  const body = document.body;

  // BIOS keys (scan code << 8 | ASCII) of a PC keyboard with a US layout, by the
  // browser's physical key code; keys without ASCII have 0 there.
  const scanCodes = {
    Escape: 0x01, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E, Tab: 0x0F, BracketLeft: 0x1A, BracketRight: 0x1B,
    Enter: 0x1C, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, Backslash: 0x2B, Comma: 0x33, Period: 0x34,
    Slash: 0x35, Space: 0x39, ArrowUp: 0x48, ArrowLeft: 0x4B, ArrowRight: 0x4D, ArrowDown: 0x50,
    Home: 0x47, End: 0x4F, PageUp: 0x49, PageDown: 0x51, Insert: 0x52, Delete: 0x53,
  };
  '1234567890'.split('').forEach((d, i) => { scanCodes['Digit' + d] = 0x02 + i; });
  ['QWERTYUIOP', 'ASDFGHJKL', 'ZXCVBNM'].forEach((row, r) =>
    row.split('').forEach((c, i) => { scanCodes['Key' + c] = [0x10, 0x1E, 0x2C][r] + i; }));
  for (let f = 1; f <= 10; ++f) scanCodes['F' + f] = 0x3A + f;
  const controlAscii = { Escape: 27, Backspace: 8, Tab: 9, Enter: 13 };
  function biosKey(e) {
    const scan = scanCodes[e.code];
    if (scan === undefined) return 0;
    let ascii = controlAscii[e.code] || 0;
    if (!ascii && e.key.length === 1 && e.key.charCodeAt(0) < 128) ascii = e.key.charCodeAt(0);
    return (scan << 8) | ascii;
  }

  let mod = null;
  let run = null;          // the promise of the run in progress
  let leaving = false;     // the run in progress is being left for a new one
  let paused = false;
  let shown = -1;          // the number of the frame on the canvas
  let latest = -1, dirty = false;
  let times = [];          // the browser's clock at recent frames, for the rate
  const stopAt = params.has('frames') ? Math.max(0, parseInt(params.get('frames'), 10) || 0) : -1;

  function setState(state, text) {
    body.dataset.state = state;
    $('state').textContent = text;
  }

  function draw() {
    if (!dirty) return;
    ctx.putImageData(image, 0, 0);
    dirty = false;
    shown = latest;
    $('frame').textContent = String(shown);
    body.dataset.frame = String(shown);
    body.dataset.hash = latestHash;
  }
  let latestHash = '';
  function animate() {
    draw();
    requestAnimationFrame(animate);
  }

  function onFrame(number, pixels, hash) {
    image.data.set(mod.HEAPU8.subarray(pixels, pixels + W * H * 4));
    latest = number;
    latestHash = hash;
    dirty = true;
    const now = performance.now();
    times.push(now);
    while (times.length > 2 && now - times[0] > 5000) times.shift();
    if (times.length > 1) {
      const rate = (times.length - 1) * 1000 / (now - times[0]);
      $('rate').textContent = rate.toFixed(2);
      body.dataset.rate = rate.toFixed(4);
    }
    // A frame the machine stops at is shown at once, not at the next callback.
    if (number === stopAt || paused) {
      draw();
      if (number === stopAt) {
        paused = true;
        times = [];
        updateButtons();
        setState('stopped', 'stopped');
      }
    }
  }

  function settings() {
    const ega = document.querySelector('input[name=adapter]:checked').value === 'ega';
    const count = (id) => Math.min(65535, Math.max(0, parseInt($(id).value, 10) || 0));
    return { ega, delay: count('delay'), bottom: count('bottom') };
  }

  function updateButtons() {
    $('pause').textContent = paused ? 'Resume' : 'Pause';
    $('step').disabled = !paused || !run;
  }

  const stoppedWhy = {
    '-1': 'The machine had to stop the demo.',
  };

  // Starts the machine afresh with the controls' settings, leaving a run in progress.
  async function start() {
    if (run) {
      leaving = true;
      mod._egatorus_leave();
      await run;
      leaving = false;
    }
    const s = settings();
    paused = false;
    times = [];
    $('ended').hidden = true;
    updateButtons();
    setState('running', 'running');
    const flat = params.has('flatout') ? Math.max(1, parseInt(params.get('flatout'), 10) || 1) : 0;
    const began = performance.now();
    const mine = mod.ccall('egatorus_run', 'number', ['number', 'number', 'number', 'number', 'number'],
                           [s.ega ? 1 : 0, s.delay, s.bottom, flat ? flat : stopAt, flat ? 1 : 0], { async: true });
    run = mine;
    $('adapter-rate').textContent = mod._egatorus_frame_rate().toFixed(3);
    const code = await mine;
    if (run !== mine) return;
    run = null;
    updateButtons();
    if (leaving) return;
    if (flat) {
      const fps = flat * 1000 / (performance.now() - began);
      body.dataset.flatout = fps.toFixed(0);
      setState('ended', 'flat out: ' + flat + ' frames at ' + fps.toFixed(0) + ' frames/s');
      return;
    }
    $('ended-text').textContent = stoppedWhy[code] || 'The demo has ended (exit code ' + code + ').';
    $('ended').hidden = false;
    setState('ended', 'ended');
  }

  window.addEventListener('keydown', (e) => {
    const t = e.target;
    if (t instanceof HTMLInputElement || t instanceof HTMLButtonElement || t instanceof HTMLSelectElement) return;
    if (!run || e.repeat || e.ctrlKey || e.metaKey || e.altKey) return;
    const key = biosKey(e);
    if (!key) return;
    e.preventDefault();
    mod._egatorus_key(key);
  });

  // The number fields and the sliders show one value; a settled change restarts.
  for (const id of ['delay', 'bottom']) {
    const field = $(id), slider = $(id + '-slider');
    slider.addEventListener('input', () => { field.value = slider.value; });
    slider.addEventListener('change', start);
    field.addEventListener('change', () => { slider.value = field.value; start(); });
  }
  for (const radio of document.querySelectorAll('input[name=adapter]')) radio.addEventListener('change', start);
  $('controls').addEventListener('submit', (e) => { e.preventDefault(); start(); });
  $('again').addEventListener('click', () => { start(); canvas.focus(); });
  $('pause').addEventListener('click', () => {
    if (!run) return;
    paused = !paused;
    times = [];
    mod._egatorus_pause(paused ? 1 : 0);
    setState(paused ? 'paused' : 'running', paused ? 'paused' : 'running');
    updateButtons();
  });
  $('step').addEventListener('click', () => { if (run && paused) mod._egatorus_step(); });
  $('shot').addEventListener('click', () => {
    canvas.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'egatorus-frame-' + Math.max(0, shown) + '.png';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    }, 'image/png');
  });

  if (params.get('ega') === '1') document.querySelector('input[value=ega]').checked = true;

  createEgatorus({ onFrame }).then((m) => {
    mod = m;
    // The counts the program runs with unless told, as the module says; the address may
    // set others.
    ['delay', 'bottom'].forEach((id, i) => {
      $(id).value = $(id + '-slider').value = params.has(id) ? params.get(id) : String(mod._egatorus_default_count(i));
    });
    return attachSound(mod, $('sound'), params, start);
  }).then(() => {
    requestAnimationFrame(animate);
    start();
  });
})();
