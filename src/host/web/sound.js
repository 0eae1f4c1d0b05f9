// The page's sound: the AdLib card's samples, which the machine hands over frame by frame
// (sound_glue.cpp), to the browser's audio through an AudioWorklet (sound-worklet.js),
// and the sound's controls: mute, volume and the song's subsong.
//
// attachSound(module, container, params, restart) fetches the song, puts it into the
// module's file system, chooses the music for the runs to come and builds the controls
// into container; restart() starts the machine afresh (a new subsong). It resolves once
// the first run may start. Browsers start audio only after a gesture on the page: the
// first click or key anywhere starts it, and the page says so until then.
//
// Address options: ?music=0 runs a machine without the card; ?subsong=N plays subsong N.
//
// The container's data attributes tell what runs: state (off, waiting, playing, muted), the
// samples the page received of the run's displayed frames (samples, stereo frames) and
// their FNV-1a hash (hash: 32 bits over every 16-bit sample in order), and the
// worklet's figures (queued-max in ms, underruns, dropped, peak), and the context's state
// (audio: running or suspended).
'use strict';
// eslint-disable-next-line no-unused-vars
async function attachSound(mod, container, params, restart) {
  const songFile = 'egatorus.d00', songPath = '/egatorus.d00';
  const el = (tag, props = {}, ...children) => {
    const e = Object.assign(document.createElement(tag), props);
    e.append(...children);
    return e;
  };
  const note = el('p', { id: 'sound-note' });
  const mute = el('button', { id: 'mute', type: 'button', textContent: 'Mute' });
  const volume = el('input', { id: 'volume', type: 'range', min: '0', max: '100', value: '70' });
  volume.setAttribute('aria-label', 'Volume');
  const subsong = el('select', { id: 'subsong' });
  container.append(el('label', {}, 'Volume ', volume), mute, el('label', {}, 'Subsong ', subsong), note);
  const data = container.dataset;
  const say = (state, text) => {
    data.state = state;
    note.textContent = text;
  };

  // The song, and its subsong count from its header (EdLib packed: the signature, type 0
  // and version 4 in bytes 0-7, the count in byte 9). The machine's player checks the rest.
  let subsongs = 0;
  if (params.get('music') !== '0') {
    try {
      const response = await fetch(songFile);
      if (!response.ok) throw new Error(songFile + ': ' + response.status);
      const song = new Uint8Array(await response.arrayBuffer());
      const jch = [0x4a, 0x43, 0x48, 0x26, 0x02, 0x66];
      if (song.length < 119 || jch.some((b, i) => song[i] !== b) || song[6] !== 0 || song[7] !== 4)
        throw new Error(songFile + ' is not a song this page plays');
      mod.FS.writeFile(songPath, song);
      subsongs = Math.max(1, song[9]);
    } catch (e) {
      console.warn('egatorus: ' + e.message + '; the demo runs without music');
    }
  }
  const asked = parseInt(params.get('subsong'), 10);
  let chosen = asked >= 0 && asked < subsongs ? asked : 0;
  for (let i = 0; i < subsongs; ++i) subsong.append(el('option', { value: String(i), textContent: String(i) }));
  subsong.value = String(chosen);
  if (subsongs) mod.ccall('egatorus_sound_song', null, ['string'], [songPath]);
  const choose = () => mod._egatorus_sound_choose(subsongs ? 1 : 0, chosen);
  choose();
  if (!subsongs) {
    mute.disabled = volume.disabled = subsong.disabled = true;
    say('off', params.get('music') === '0' ? 'Music off (?music=0): the machine has no AdLib card.'
                                           : 'No song: the demo runs without music.');
    return;
  }

  // What the page received of the run's sound: its stereo frames, and the hash the module
  // keeps of them.
  let frames = 0;
  const chipRate = mod._egatorus_sound_rate();
  let ctx = null, node = null, gain = null, muted = false, suspended = false;
  let idle = false, lastSound = 0; // no samples for a while: the run paused or over
  mod.onSoundBegins = () => {
    frames = 0;
    data.samples = '0';
    data.hash = '811c9dc5';
    if (node) node.port.postMessage('reset');
  };
  // Only what the worklet plays is copied out of the module's memory, into a buffer of its
  // own that the message then transfers (a view of the memory would send all of it).
  mod.onSound = (pointer, n, hash) => {
    frames += n;
    data.samples = String(frames);
    data.hash = hash.toString(16).padStart(8, '0');
    lastSound = performance.now();
    if (idle) {
      idle = false;
      play();
    }
    if (node && !suspended) {
      const samples = mod.HEAP16.slice(pointer >> 1, (pointer >> 1) + 2 * n);
      node.port.postMessage(samples, [samples.buffer]);
    }
  };

  // The context runs while there is something to hear: muted, or with the run paused or
  // over, it is suspended, and its audio threads cost nothing. Its queue starts afresh
  // when it runs again.
  function play() {
    if (!node || suspended === (muted || idle)) return;
    suspended = muted || idle;
    if (suspended) ctx.suspend();
    else {
      node.port.postMessage('reset');
      data.peak = '0';
      ctx.resume();
    }
  }
  setInterval(() => {
    if (!idle && performance.now() - lastSound > 1000) {
      idle = true;
      play();
    }
  }, 500);

  const level = () => (muted ? 0 : Number(volume.value) / 100);
  const update = () => {
    mute.textContent = muted ? 'Unmute' : 'Mute';
    mute.setAttribute('aria-pressed', String(muted));
    if (gain) gain.gain.value = level();
    play();
    data.gain = String(level());
    if (ctx) say(muted ? 'muted' : 'playing', muted ? 'Sound muted.' : 'Sound on.');
  };
  say('waiting', 'Sound starts at your first click or key on the page (the browser\'s rule).');

  // The first gesture makes the audio context; until it runs, the samples only count.
  const gestures = ['pointerdown', 'pointerup', 'keydown'];
  async function begin() {
    for (const g of gestures) window.removeEventListener(g, begin, true);
    if (ctx) return;
    try {
      ctx = new AudioContext({ latencyHint: 'interactive' });
      await ctx.audioWorklet.addModule('sound-worklet.js');
      node = new AudioWorkletNode(ctx, 'egatorus-sound',
                                  { numberOfInputs: 0, outputChannelCount: [2], processorOptions: { inRate: chipRate } });
      node.port.onmessage = (e) => {
        const s = e.data;
        data.queuedMax = s.maxQueuedMs.toFixed(1);
        data.underruns = String(s.underruns);
        data.dropped = String(s.dropped);
        data.peak = s.peak.toFixed(4);
      };
      ctx.onstatechange = () => { data.audio = ctx.state; };
      gain = new GainNode(ctx);
      node.connect(gain).connect(ctx.destination);
      if (ctx.state !== 'running') await ctx.resume();
      data.audio = ctx.state;
      update();
    } catch (e) {
      ctx = node = null;
      say('off', 'The browser gives the page no sound: ' + e.message);
    }
  }
  for (const g of gestures) window.addEventListener(g, begin, true);

  const setMuted = (m) => {
    muted = Boolean(m);
    update();
  };
  mute.addEventListener('click', () => setMuted(!muted));
  // The page's M key mutes through this (unless the page was handed a stand-in before).
  window.egatorusSound ??= { get muted() { return muted; }, setMuted };
  volume.addEventListener('input', update);
  subsong.addEventListener('change', () => {
    chosen = Number(subsong.value);
    choose();
    restart();
  });
  update();
}
