// The sound worklet's queue, in Node: the chip's rate resampled to the context's by
// linear interpolation, the lead before play, the 60 ms limit and a queue run dry.
'use strict';
const { test } = require('node:test');
const assert = require('node:assert');
const path = require('node:path');
const { SoundQueue } = require(path.resolve(__dirname, '../../src/host/web/sound-worklet.js'));

const chipRate = 14318180 * 3 / 864; // the machine's 49,715.9 Hz
const frameSamples = 709; // about one displayed frame's at 70 Hz

// n stereo frames whose left channel counts up from `from` and right channel down.
function ramp(from, n) {
  const s = new Int16Array(2 * n);
  for (let i = 0; i < n; ++i) {
    s[2 * i] = from + i;
    s[2 * i + 1] = -(from + i);
  }
  return s;
}

function pull(q, n) {
  const l = new Float32Array(n), r = new Float32Array(n);
  q.pull(l, r);
  return { l, r };
}

for (const outRate of [44100, 48000, 96000]) {
  test(`output frame k is the input at k x ${chipRate.toFixed(1)} / ${outRate}, interpolated`, () => {
    const q = new SoundQueue(chipRate, outRate);
    q.push(ramp(0, 3 * frameSamples));
    const { l, r } = pull(q, 128 * 4);
    const step = chipRate / outRate;
    for (let k = 0; k < l.length; ++k) {
      assert.ok(Math.abs(l[k] * 32768 - k * step) < 1e-3, `left ${k}: ${l[k] * 32768}`);
      assert.ok(Math.abs(r[k] * 32768 + k * step) < 1e-3, `right ${k}: ${r[k] * 32768}`);
    }
    assert.strictEqual(q.stats.underruns, 0);
  });
}

test('play waits for 30 ms queued, and a queue run dry plays silence until it has them again', () => {
  const q = new SoundQueue(chipRate, 48000);
  q.push(ramp(1, frameSamples)); // 14.3 ms: not yet
  assert.ok(pull(q, 128).l.every((v) => v === 0));
  assert.ok(!q.playing);
  q.push(ramp(1 + frameSamples, frameSamples)); // 28.5 ms
  q.push(ramp(1 + 2 * frameSamples, 100));      // 30.5 ms: play
  let { l } = pull(q, 128);
  assert.ok(q.playing && l[0] > 0);
  // What is queued lasts 30.5 ms less the 128 frames just played; then it runs dry.
  const left = Math.floor((q.queued() - 1) / q.step);
  ({ l } = pull(q, left + 10));
  assert.ok(l[left - 1] > 0 && l.subarray(left).every((v) => v === 0), 'silence past the last sample');
  assert.strictEqual(q.stats.underruns, 1);
  q.push(ramp(100, frameSamples));
  assert.ok(pull(q, 128).l.every((v) => v === 0), 'waits for the lead again');
});

test('never more than 60 ms is queued: a pile-up is dropped from its oldest end', () => {
  const q = new SoundQueue(chipRate, 48000);
  for (let i = 0; i < 20; ++i) {
    q.push(ramp(i * frameSamples, frameSamples));
    assert.ok(q.queuedMs() <= 60, `${q.queuedMs()} ms after push ${i}`);
  }
  assert.ok(q.stats.dropped > 0 && q.stats.maxQueuedMs <= 60);
  // Play goes on from the newest samples: the last push's tail is still queued.
  const { l } = pull(q, 1);
  const next = Math.round(l[0] * 32768);
  assert.ok(next > 19 * frameSamples - q.lead && next < 20 * frameSamples, String(next));
});
