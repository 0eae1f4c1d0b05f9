// The page's sound on the audio thread: the machine's samples (16-bit stereo at the FM
// chip's rate, one message a displayed frame) resampled to the context's rate by linear
// interpolation and played as they come.
//
// The queue is short: play starts once leadMs of input is queued, which absorbs the
// frame-sized steps the samples come in; what would pile up past limitMs (the audio
// clock slower than the one the machine is paced by, a stall of the page) is dropped from
// the oldest end down to leadMs; a queue that runs dry plays silence until leadMs is
// queued again (the machine paused, or late).
'use strict';

class SoundQueue {
  // inRate: the chip's sample rate; outRate: the context's.
  constructor(inRate, outRate, leadMs = 30, limitMs = 60) {
    this.inRate = inRate;
    this.step = inRate / outRate; // input frames per output frame
    this.lead = Math.ceil(inRate * leadMs / 1000);
    this.limit = Math.floor(inRate * limitMs / 1000);
    this.capacity = 1 << 16; // input frames: over a second, far above the limit
    this.left = new Float32Array(this.capacity);
    this.right = new Float32Array(this.capacity);
    this.reset();
  }

  reset() {
    this.written = 0;  // input frames written so far
    this.position = 0; // the next output frame's place in the input, in input frames
    this.playing = false;
    this.stats = { underruns: 0, dropped: 0, maxQueuedMs: 0, peak: 0, played: 0 };
  }

  // Input frames queued past the one the next output starts from.
  queued() { return this.written - Math.floor(this.position); }
  queuedMs() { return this.queued() * 1000 / this.inRate; }

  // Samples: an Int16Array of interleaved stereo frames.
  push(samples) {
    const n = samples.length >> 1, mask = this.capacity - 1;
    for (let i = 0; i < n; ++i) {
      const at = (this.written + i) & mask;
      this.left[at] = samples[2 * i] / 32768;
      this.right[at] = samples[2 * i + 1] / 32768;
    }
    this.written += n;
    if (this.queued() > this.limit) {
      const drop = this.queued() - this.lead;
      this.position += drop;
      this.stats.dropped += drop;
    }
    this.stats.maxQueuedMs = Math.max(this.stats.maxQueuedMs, this.queuedMs());
  }

  // Fills the two channels' arrays (of one length) with the next output frames.
  pull(outLeft, outRight) {
    const mask = this.capacity - 1;
    if (!this.playing && this.queued() >= this.lead) this.playing = true;
    let i = 0;
    if (this.playing) {
      for (; i < outLeft.length; ++i) {
        const whole = Math.floor(this.position);
        // Linear interpolation needs the input frame after the one the output falls in.
        if (whole + 1 >= this.written) {
          this.playing = false;
          ++this.stats.underruns;
          break;
        }
        const f = this.position - whole, a = whole & mask, b = (whole + 1) & mask;
        const l = this.left[a] + (this.left[b] - this.left[a]) * f;
        const r = this.right[a] + (this.right[b] - this.right[a]) * f;
        outLeft[i] = l;
        outRight[i] = r;
        this.stats.peak = Math.max(this.stats.peak, Math.abs(l), Math.abs(r));
        this.position += this.step;
      }
      this.stats.played += i;
    }
    outLeft.fill(0, i);
    outRight.fill(0, i);
  }
}

if (typeof registerProcessor === 'function') {
  // eslint-disable-next-line no-undef
  registerProcessor('egatorus-sound', class extends AudioWorkletProcessor {
    constructor(options) {
      super();
      // eslint-disable-next-line no-undef
      this.queue = new SoundQueue(options.processorOptions.inRate, sampleRate);
      this.reported = 0;
      this.port.onmessage = (e) => {
        if (e.data === 'reset') this.queue.reset();
        else this.queue.push(e.data);
      };
    }

    process(inputs, outputs) {
      const out = outputs[0];
      this.queue.pull(out[0], out[1] || out[0]);
      // The figures, for the page, a few times a second.
      // eslint-disable-next-line no-undef
      if (currentTime - this.reported >= 0.25) {
        // eslint-disable-next-line no-undef
        this.reported = currentTime;
        this.port.postMessage(this.queue.stats);
      }
      return true;
    }
  });
}

if (typeof module === 'object' && module.exports) module.exports = { SoundQueue };
