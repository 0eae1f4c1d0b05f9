// The page: runs the machine (egatorus.js, compiled from the same sources as the
// native program) and shows its displayed frames on the canvas at the animation
// callbacks. The machine paces itself by its frames' end times against the browser's
// clock, so the page shows the adapter's rate whatever the display's refresh rate.
//
// Paused, the page shows the study views of the frame on the screen, drawn by the
// native program's code: its timeline and pages, and a beam that can be moved over the
// frame's scan lines. A run that was not reading the bus is made again, reading it, up
// to the paused frame: every run of one setup gives the same frames.
//
// The address holds the page's state: ?ega=1, ?delay=D&bottom=B (the counts),
// ?frames=N stops at displayed frame N (numbered from 0, as the headless runner's frame
// hashes are) and shows it with its views, ?line=L puts the beam at scan line L there,
// ?strip=1 the raster bars, ?crt=1 the CRT's look; ?flatout=N runs N displayed frames as fast as the machine
// goes, nothing drawn, and reports the rate. Values the page does not know (the sound's)
// are kept as they are.
'use strict';
(() => {
  const W = 320, H = 200, maxCount = 65535;
  const params = new URLSearchParams(location.search);
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const ctx = canvas.getContext('2d');
  // The canvas's picture, 320 x 200 or the CRT's: the module's own bytes (onFrame), seen in
  // place, not copied.
  let image = ctx.createImageData(W, H);
  let picture = { at: 0, width: W, height: H };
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

  // ---- the address --------------------------------------------------------------------

  // Each value the page reads, checked: a bad one is named in one line and the page runs
  // with what the field shows instead.
  const problems = [];
  function whole(name, min, max, what) {
    if (!params.has(name)) return null;
    const text = params.get(name);
    const n = /^\d+$/.test(text) ? Number(text) : NaN;
    if (Number.isSafeInteger(n) && n >= min && n <= max) return n;
    problems.push({ name, text: `${name}=${text} is not ${what}` });
    return null;
  }
  function flag(name) {
    if (!params.has(name)) return false;
    const text = params.get(name);
    if (text === '0' || text === '1') return text === '1';
    problems.push({ name, text: `${name}=${text} is not 0 or 1` });
    return false;
  }
  const asked = {
    ega: flag('ega'),
    delay: whole('delay', 0, maxCount, `a count from 0 to ${maxCount}`),
    bottom: whole('bottom', 0, maxCount, `a count from 0 to ${maxCount}`),
    frames: whole('frames', 0, Number.MAX_SAFE_INTEGER, 'a frame number (0 or more)'),
    line: whole('line', 0, 1000, 'a scan line'),
    strip: flag('strip'),
    crt: flag('crt'),
    flatout: whole('flatout', 1, 10000000, 'a number of frames from 1'),
  };

  function showMessage(text) {
    $('message').textContent = text;
    $('message').hidden = !text;
  }

  // The address as the page stands: what runs, the paused frame and its beam.
  let addressFrame = null, addressLine = null;
  function writeAddress() {
    const q = new URLSearchParams(location.search);
    for (const k of ['ega', 'delay', 'bottom', 'frames', 'line', 'strip', 'crt']) q.delete(k);
    const s = settings();
    if (s.ega) q.set('ega', '1');
    if (s.delay !== defaults.delay || s.bottom !== defaults.bottom) {
      q.set('delay', String(s.delay));
      q.set('bottom', String(s.bottom));
    }
    if (addressFrame !== null) q.set('frames', String(addressFrame));
    if (addressFrame !== null && addressLine !== null) q.set('line', String(addressLine));
    if ($('strip').checked) q.set('strip', '1');
    if ($('crt').checked) q.set('crt', '1');
    const text = q.toString();
    history.replaceState(null, '', text ? '?' + text : location.pathname);
  }

  // ---- the run ------------------------------------------------------------------------

  let mod = null;
  let run = null;          // the promise of the run in progress
  let leaving = false;     // the run in progress is being left for a new one
  let studied = false;     // the run in progress reads the bus
  let paused = false;
  let pausePending = false; // paused: the next frame is the one the machine holds
  let studying = -1;       // the frame a studied run is being made again up to, -1 none
  let heldSteps = 0;       // steps asked for while studying
  let stopAt = -1, stopState = 'stopped';
  let shown = -1;          // the number of the frame on the canvas
  let latest = -1, dirty = false;
  let dirtyFrom = Infinity, dirtyTo = 0; // the rows the canvas lacks
  let times = [];          // the browser's clock at recent frames, for the rate
  let statusAt = 0;
  let views = null;        // the paused frame's study views and its two pictures
  let defaults = { delay: 0, bottom: 0 };

  // The body's state, also kept here: a frame reads it, and a read of the body's data is a
  // call into the page's document.
  let pageState = '';
  function setState(to, text) {
    pageState = to;
    body.dataset.state = to;
    $('state').textContent = text;
  }

  // Only the rows that changed go to the canvas. The words under it and the body's data
  // (the frame, the rate: what the tests read) change a few times a second: a changed
  // word costs the browser a layout, a changed attribute of the body a look at the style
  // of the whole page.
  function draw(now) {
    animating = false;
    if (!dirty) return;
    if (dirtyTo > dirtyFrom) ctx.putImageData(shownImage(), 0, 0, 0, dirtyFrom, picture.width, dirtyTo - dirtyFrom);
    dirtyFrom = Infinity;
    dirtyTo = 0;
    dirty = false;
    shown = latest;
    if (now === undefined || now - statusAt > 250) status(now);
  }
  function status(now) {
    statusAt = now === undefined ? performance.now() : now;
    body.dataset.frame = $('frame').textContent = String(shown);
    const rate = rateOf(times);
    if (rate) {
      body.dataset.rate = rate.toFixed(4);
      $('rate').textContent = rate.toFixed(2);
    }
  }
  // Frames a second over the recent frames: the slope of their arrival times, fitted, as
  // frames arrive at the display's refreshes, not at their own moments.
  function rateOf(t) {
    const n = t.length;
    if (n < 3) return 0;
    let sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (let i = 0; i < n; ++i) {
      const y = t[i] - t[0];
      sx += i;
      sy += y;
      sxx += i * i;
      sxy += i * y;
    }
    const msPerFrame = (n * sxy - sx * sy) / (n * sxx - sx * sx);
    return msPerFrame > 0 ? 1000 / msPerFrame : 0;
  }
  // An animation callback only when there is a frame to draw.
  let animating = false;
  function animate() {
    if (animating) return;
    animating = true;
    requestAnimationFrame(draw);
  }

  // The picture the machine sent last, as an ImageData over the module's memory: made
  // again when the picture moves or the memory has grown (which leaves a view of the old
  // memory empty).
  function shownImage() {
    const p = picture;
    if (image.data.buffer !== mod.HEAPU8.buffer || image.data.byteOffset !== p.at || image.width !== p.width ||
        image.height !== p.height)
      image = new ImageData(new Uint8ClampedArray(mod.HEAPU8.buffer, p.at, p.width * p.height * 4), p.width, p.height);
    return image;
  }

  // The machine's frames made since it last gave the browser its turn: the last of them,
  // number, and how many (made).
  function onFrame(number, made, pixels, width, height, from, to) {
    // The machine sends a picture of another size whole: the CRT's look on or off. The size
    // is the picture's, kept here, not read back from the canvas at every frame.
    if (width !== picture.width || height !== picture.height) {
      canvas.width = width;
      canvas.height = height;
      canvas.classList.toggle('crt', width !== W);
    }
    // Its bytes stay in the module, where the canvas's rows are put from at the animation
    // frame: each row crosses once, from the module's memory into the canvas.
    picture.at = pixels;
    picture.width = width;
    picture.height = height;
    shownImage();
    if (to > from) {
      dirtyFrom = Math.min(dirtyFrom, from);
      dirtyTo = Math.max(dirtyTo, to);
    }
    latest = number;
    dirty = true;
    const now = performance.now();
    for (let i = 0; i < made; ++i) times.push(now);
    while (times.length > 2 && now - times[0] > 5000) times.shift();
    // Told as the machine sleeps: in an animation frame (the machine's short sleeps end
    // there) drawn at once, the last of the frames it made in it; otherwise at the next.
    if (mod.inAnimationFrame) draw(now);
    else animate();
    // A frame the machine holds is shown at once, not at the next callback.
    if (number === stopAt) {
      stopAt = -1;
      studying = -1;
      paused = true;
      held(stopState);
    } else if (pausePending) {
      pausePending = false;
      held('paused');
      if (!studied) study(number);
    } else if (paused) {
      held('paused');
    } else if (pageState === 'studying') {
      setState('running', 'running'); // caught up
    }
  }

  // The machine holds the frame just shown.
  function held(state) {
    draw();
    status();
    times = [];
    hideViews();
    body.dataset.hash = mod.ccall('egatorus_frame_hash', 'string', [], []);
    addressFrame = shown;
    writeAddress();
    updateButtons();
    setState(state, state);
    if (heldSteps > 0 && studying < 0) {
      --heldSteps;
      mod._egatorus_step();
    }
  }

  // The same setup again, reading the bus, passed over unpaced up to the frame held.
  function study(frame) {
    studying = frame;
    setState('studying', `reading the bus up to frame ${frame}…`);
    start({ study: true, skipTo: frame, stopAt: frame, state: 'paused', keep: true });
  }

  function settings() {
    const ega = document.querySelector('input[name=adapter]:checked').value === 'ega';
    const count = (id) => {
      const v = Math.min(maxCount, Math.max(0, parseInt($(id).value, 10) || 0));
      $(id).value = $(id + '-slider').value = String(v);
      return v;
    };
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
  // study: read the bus; skipTo: pass over the frames before it unpaced and undrawn;
  // stopAt: hold that frame (in state `state`); keep: the canvas keeps its frame meanwhile.
  async function start(opts = {}) {
    // A change of the controls keeps the frame the page is held at or on its way to.
    const frame = stopAt >= 0 ? stopAt : paused && addressFrame !== null ? addressFrame : null;
    if (opts.stopAt === undefined && frame !== null && !asked.flatout) opts = heldAt(frame);
    if (run) {
      leaving = true;
      mod._egatorus_leave();
      await run;
      leaving = false;
    }
    if (!opts.keep) {
      studying = -1;
      heldSteps = 0;
      addressFrame = opts.stopAt ?? null;
      addressLine = null;
      setState('running', 'running');
    }
    const s = settings();
    writeAddress();
    paused = pausePending = false;
    times = [];
    stopAt = opts.stopAt ?? -1;
    stopState = opts.state || 'stopped';
    studied = !!opts.study || $('strip').checked;
    hideViews();
    dirtyFrom = 0;
    dirtyTo = picture.height;
    $('ended').hidden = true;
    updateButtons();
    const flat = asked.flatout || 0;
    mod._egatorus_next_run(studied ? 1 : 0, opts.skipTo ?? -1);
    const began = performance.now();
    const mine = mod.ccall('egatorus_run', 'number', ['number', 'number', 'number', 'number', 'number'],
                           [s.ega ? 1 : 0, s.delay, s.bottom, flat ? flat : stopAt, flat ? 1 : 0], { async: true });
    run = mine;
    updateButtons(); // the run may have reached its frame before the call returned
    $('adapter-rate').textContent = mod._egatorus_frame_rate().toFixed(3);
    const code = await mine;
    if (run !== mine) return;
    run = null;
    paused = false;
    updateButtons();
    if (leaving) return;
    if (flat) {
      const fps = flat * 1000 / (performance.now() - began);
      body.dataset.flatout = fps.toFixed(0);
      setState('ended', 'flat out: ' + flat + ' frames at ' + fps.toFixed(0) + ' frames/s');
      return;
    }
    hideViews();
    $('ended-text').textContent = stoppedWhy[code] || 'The demo has ended (exit code ' + code + ').';
    $('ended').hidden = false;
    setState('ended', 'ended');
  }

  // A run to a frame that is held there with its views: unpaced but for its last second,
  // reading the bus.
  function heldAt(frame) {
    return { study: true, skipTo: Math.max(0, frame - 70), stopAt: frame, state: 'stopped' };
  }

  // ---- pause, step and the views ------------------------------------------------------

  function togglePause() {
    if (!run || studying >= 0) return;
    if (!paused) {
      paused = pausePending = true;
      mod._egatorus_pause(1);
      setState('pausing', 'pausing'); // until the machine holds its next frame
    } else {
      paused = pausePending = false;
      times = [];
      hideViews();
      dirtyFrom = 0; // the scrub may have changed the canvas
      dirtyTo = picture.height;
      addressFrame = addressLine = null;
      writeAddress();
      mod._egatorus_pause(0);
      setState('running', 'running');
    }
    updateButtons();
  }

  function step() {
    if (!run || !paused) return;
    if (studying >= 0) ++heldSteps;
    else mod._egatorus_step();
  }

  // The views of the frame held, from the machine (valid only during this call).
  function onViews(timeline, tw, th, pages, pw, ph, json) {
    const shown = shownImage();
    const bytes = shown.width * shown.height * 4;
    const copy = (ptr) => new Uint8ClampedArray(mod.HEAPU8.subarray(ptr, ptr + bytes));
    const put = (id, ptr, w, h) => {
      const c = $(id);
      c.width = w;
      c.height = h;
      c.getContext('2d').putImageData(new ImageData(new Uint8ClampedArray(mod.HEAPU8.subarray(ptr, ptr + w * h * 4)), w, h), 0, 0);
    };
    put('timeline', timeline, tw, th);
    put('pages', pages, pw, ph);
    const marks = $('timeline-marks');
    marks.width = tw;
    marks.height = th;
    const info = JSON.parse(json);
    views = { ...info, width: shown.width, height: shown.height, now: new Uint8ClampedArray(shown.data),
              before: copy(mod._egatorus_previous_picture()) };
    $('study-frame').textContent = String(latest);
    $('study').hidden = false;
    $('scrub').hidden = false;
    const beam = $('beam');
    beam.max = String(info.lines - 1);
    const line = asked.line !== null && asked.frames === latest ? Math.min(asked.line, info.lines - 1) : info.lines - 1;
    asked.line = null;
    beam.value = String(line);
    scrub(line);
  }

  // What the views show, for a look from outside (the tests, the console).
  window.egatorusPage = {
    get writes() { return views ? views.writes : []; },
    get chartY() { return views ? views.chartY : 0; },
    get pixelsPerLine() { return views ? views.pixelsPerLine : 0; },
  };

  function hideViews() {
    if (!views) return;
    views = null;
    $('study').hidden = true;
    $('scrub').hidden = true;
    $('tip').hidden = true;
  }

  // The beam at scan line L: the rows it has begun show this frame, the rest the frame
  // before; each register write up to the end of line L is marked on the timeline.
  function scrub(line) {
    if (!views) return;
    const v = views;
    line = Math.max(0, Math.min(v.lines - 1, line));
    const rows = Math.max(0, Math.min(H, Math.floor((line - v.firstShown) / v.rowRepeat) + 1));
    // The picture's rows made of those frame rows alone (the CRT's are 3.6 to a row).
    const drawn = Math.floor(rows * v.height / H);
    const mixed = new Uint8ClampedArray(v.before);
    mixed.set(v.now.subarray(0, drawn * v.width * 4));
    ctx.putImageData(new ImageData(mixed, v.width, v.height), 0, 0);
    const marks = $('timeline-marks');
    const m = marks.getContext('2d');
    m.clearRect(0, 0, marks.width, marks.height);
    const p = v.pixelsPerLine, y = v.chartY + line * p;
    m.fillStyle = 'rgba(255, 255, 0, 0.9)';
    m.fillRect(0, y + p, marks.width, 1);
    m.fillRect(0, y - 1, 8, p + 2);
    let count = 0;
    m.fillStyle = 'rgba(0, 255, 255, 0.6)';
    for (const w of v.writes) {
      if (w.line > line) continue;
      ++count;
      m.fillRect(w.x - 1, v.chartY + w.line * p - 1, 3, p + 2);
    }
    $('beam-line').textContent = String(line);
    body.dataset.beam = String(line);
    body.dataset.marks = String(count);
    addressLine = line === v.lines - 1 ? null : line;
    writeAddress();
  }

  // The writes under the pointer, up to the beam, in words.
  function tip(e) {
    const t = $('tip');
    if (!views) return;
    const marks = $('timeline-marks');
    const r = marks.getBoundingClientRect();
    const k = marks.width / r.width;
    const x = (e.clientX - r.left) * k, y = (e.clientY - r.top) * k;
    const line = Number($('beam').value), p = views.pixelsPerLine;
    const near = views.writes.filter((w) =>
      w.line <= line && Math.abs(w.x - x) <= 6 * k && Math.abs(views.chartY + w.line * p + p / 2 - y) <= 4 + 4 * k);
    if (!near.length) {
      t.hidden = true;
      return;
    }
    const shownWrites = near.slice(0, 8).map((w) => w.text);
    if (near.length > 8) shownWrites.push(`and ${near.length - 8} more`);
    t.textContent = '';
    shownWrites.forEach((s, i) => {
      if (i) t.appendChild(document.createElement('br'));
      t.appendChild(document.createTextNode(s));
    });
    const view = $('timeline-view').getBoundingClientRect();
    t.style.left = (e.clientX - view.left + 12) + 'px';
    t.style.top = (e.clientY - view.top + 12) + 'px';
    t.hidden = false;
  }
  $('timeline-marks').addEventListener('mousemove', tip);
  $('timeline-marks').addEventListener('pointerdown', tip); // a touch, which has no hover
  $('timeline-marks').addEventListener('mouseleave', () => { $('tip').hidden = true; });
  $('beam').addEventListener('input', () => scrub(Number($('beam').value)));

  // ---- the other controls -------------------------------------------------------------

  function screenshot() {
    canvas.toBlob((blob) => {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = 'egatorus-frame-' + Math.max(0, shown) + '.png';
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 1000);
    }, 'image/png');
  }

  function fullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else $('stage').requestFullscreen().catch((e) => showMessage('fullscreen: ' + e.message));
  }
  document.addEventListener('fullscreenchange', () => {
    $('fullscreen').textContent = document.fullscreenElement ? 'Leave fullscreen' : 'Fullscreen';
    body.dataset.fullscreen = document.fullscreenElement ? '1' : '0';
  });

  let muted = false;
  function mute() {
    const sound = window.egatorusSound;
    if (!sound || typeof sound.setMuted !== 'function') return;
    muted = typeof sound.muted === 'boolean' ? !sound.muted : !muted;
    sound.setMuted(muted);
    body.dataset.muted = muted ? '1' : '0';
  }

  function toggleStrip() {
    const on = $('strip').checked;
    mod._egatorus_strip(on ? 1 : 0);
    writeAddress();
    // The bars need the bus read from the first frame on: the run is made again, to the
    // frame on the screen, then goes on.
    if (on && run && !studied && studying < 0 && !paused) {
      setState('studying', `reading the bus up to frame ${shown + 1}…`);
      start({ study: true, skipTo: shown + 1, keep: true });
    }
  }

  // The CRT's look from the next frame on; a held frame is made again, with it.
  function toggleCrt() {
    mod._egatorus_crt($('crt').checked ? 1 : 0);
    writeAddress();
    if (run && paused && studying < 0) start();
  }

  // The page's own keys, which the demo never sees.
  const shortcuts = { p: togglePause, n: step, s: screenshot, f: fullscreen, m: mute };
  const beamKeys = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -10, ArrowDown: 10 };

  window.addEventListener('keydown', (e) => {
    const t = e.target;
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    if ((t instanceof HTMLInputElement && t.type !== 'checkbox' && t.type !== 'radio') ||
        t instanceof HTMLSelectElement || t instanceof HTMLTextAreaElement) return;
    const own = shortcuts[e.key.toLowerCase()];
    if (own) {
      e.preventDefault();
      if (!e.repeat || own === step) own();
      return;
    }
    if (views && paused && beamKeys[e.key]) {
      e.preventDefault();
      const beam = $('beam');
      beam.value = String(Math.max(0, Math.min(Number(beam.max), Number(beam.value) + beamKeys[e.key])));
      scrub(Number(beam.value));
      return;
    }
    if (t instanceof HTMLButtonElement || t instanceof HTMLInputElement) return;
    if (!run || e.repeat) return;
    const key = biosKey(e);
    if (!key) return;
    e.preventDefault();
    mod._egatorus_key(key);
  });

  // The number fields and the sliders show one value; a settled change restarts.
  for (const id of ['delay', 'bottom']) {
    const field = $(id), slider = $(id + '-slider');
    slider.addEventListener('input', () => { field.value = slider.value; });
    slider.addEventListener('change', () => start());
    field.addEventListener('change', () => { slider.value = field.value; start(); });
  }
  for (const radio of document.querySelectorAll('input[name=adapter]')) radio.addEventListener('change', () => start());
  $('controls').addEventListener('submit', (e) => { e.preventDefault(); start(); });
  $('again').addEventListener('click', () => { start(); canvas.focus(); });
  $('pause').addEventListener('click', togglePause);
  $('step').addEventListener('click', step);
  $('shot').addEventListener('click', screenshot);
  $('fullscreen').addEventListener('click', fullscreen);
  $('strip').addEventListener('change', toggleStrip);
  $('crt').addEventListener('change', toggleCrt);

  if (asked.ega) document.querySelector('input[value=ega]').checked = true;
  $('strip').checked = asked.strip;
  $('crt').checked = asked.crt;

  createEgatorus({ onFrame, onViews }).then((m) => {
    mod = m;
    mod._egatorus_strip(asked.strip ? 1 : 0);
    mod._egatorus_crt(asked.crt ? 1 : 0);
    defaults = { delay: mod._egatorus_default_count(0), bottom: mod._egatorus_default_count(1) };
    // The counts the program runs with unless told, as the module says; the address may
    // set others.
    for (const id of ['delay', 'bottom']) $(id).value = $(id + '-slider').value = String(asked[id] ?? defaults[id]);
    if (asked.line !== null && asked.frames === null) problems.push({ name: 'line', text: `line=${asked.line} needs frames=N` });
    // What runs instead of each bad value.
    const instead = {
      delay: () => `delayTime runs with ${defaults.delay}`, bottom: () => `bottomTime runs with ${defaults.bottom}`,
      frames: () => 'the demo runs on', ega: () => 'the VGA runs', crt: () => 'the plain picture shows', flatout: () => 'the demo runs paced',
    };
    if (problems.length)
      showMessage(problems.map((p) => p.text + (instead[p.name] ? ': ' + instead[p.name]() : '')).join('; ') + '.');
    return attachSound(mod, $('sound'), params, () => start());
  }).then(() => {
    requestAnimationFrame(animate);
    // A frame asked for is reached unpaced but for its last second, reading the bus.
    start(asked.frames !== null && !asked.flatout ? heldAt(asked.frames) : {});
  });
})();
