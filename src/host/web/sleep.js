// The machine's sleeps (emscripten_sleep). A short one, the pacer's wait for the
// machine's next event, ends at the browser's next animation frame, where the page draws
// what the machine made: the machine and the drawing share one task per refresh of the
// display instead of a timer's task each. A page hidden meanwhile (it has no animation
// frames) ends the sleep at once. A longer sleep, or any while the page is not shown, is a
// timer's.
//
// A sleep unwinds the stack, and only the functions of the sleep's chain are built to be
// unwound and wound back (asyncify.cmake): one that was not would go on running as if its
// callee had returned, and start again from its beginning when the stack is wound back.
// So a sleep first looks at the stack, and with any other function of the module on it
// does not happen: it says so once on the console, and the machine runs on.
mergeInto(LibraryManager.library, {
  $sleepGuard: {
    // The chain's functions by their index in the module, as a JSON array: written here by
    // the build once the module is linked and numbered (sleep_chain.js).
    chain: 'EGATORUS_SLEEP_CHAIN',
    allowed: null,
    heights: null, // the machine's stack heights at which the whole stack was found sound
    sleeps: 0,
    refused: false,
    // Whether every function of the module on the stack is one of the chain's. Reading the
    // stack costs about a third of a millisecond, more than the machine's work between two
    // sleeps, so it is read whenever the module's own stack stands at a height not seen at
    // a sound sleep before (another way down to the sleep), and at every 64th sleep besides.
    // A browser that names no functions of the module in its stacks is taken at its word.
    safe: function() {
      if (!sleepGuard.allowed) {
        sleepGuard.allowed = new Set(/^\[[\d,]*\]$/.test(sleepGuard.chain) ? JSON.parse(sleepGuard.chain) : []);
        sleepGuard.heights = new Set();
      }
      const height = stackSave();
      if (sleepGuard.heights.has(height) && ++sleepGuard.sleeps % 64) return true;
      const limit = Error.stackTraceLimit;
      Error.stackTraceLimit = Infinity;
      const stack = String(new Error().stack);
      Error.stackTraceLimit = limit;
      const outside = [];
      for (const m of stack.matchAll(/wasm-function\[(\d+)\]/g))
        if (!sleepGuard.allowed.has(Number(m[1]))) outside.push(m[0]);
      if (!outside.length) {
        sleepGuard.heights.add(height);
        return true;
      }
      if (!sleepGuard.refused) {
        sleepGuard.refused = true;
        console.error('egatorus: the machine may not sleep with ' + outside.join(', ') +
                      ' on the stack, outside its sleep\'s chain: it runs on without giving the page its turn');
      }
      return false;
    },
  },

  // A short sleep's wake-up while it waits for an animation frame, and the one listener that
  // ends it early when the page is hidden meanwhile (a hidden page has no animation frames):
  // one listener for the page's life instead of a timer set and cleared at every sleep.
  $frameSleep: {
    wake: null,
    listening: false,
    hidden: function() {
      if (document.visibilityState != 'visible' && frameSleep.wake) frameSleep.wake(false);
    },
  },

  // Where the time of a turn goes, for a bench that asks (globalThis.egatorusSleepTimes, an
  // object of its own, looked up once a sleep): the winding back of the stack after a
  // sleep at an animation frame, the machine's run from there to its next sleep, and the
  // unwinding of the stack back to the browser, in milliseconds summed over the sleeps.
  $sleepTimes: {
    // The machine calls the sleep again once its stack is wound back, and first to sleep.
    call: function(t) {
      const now = performance.now();
      if (Asyncify.state === Asyncify.State.Rewinding) {
        if (t.wokeAt) t.rewind = (t.rewind || 0) + now - t.wokeAt;
        t.resumedAt = t.wokeAt ? now : 0;
      } else if (t.resumedAt) {
        t.run = (t.run || 0) + now - t.resumedAt;
        t.sleeps = (t.sleeps || 0) + 1;
        t.sleptAt = now;
      }
      t.wokeAt = 0;
    },
  },

  emscripten_sleep__deps: ['$safeSetTimeout', '$callUserCallback', '$sleepGuard', '$frameSleep', '$sleepTimes'],
  emscripten_sleep: function(ms) {
    const times = globalThis.egatorusSleepTimes;
    if (times) sleepTimes.call(times);
    if (!sleepGuard.safe()) return;
    Asyncify.handleSleep((wakeUp) => {
      if (ms > 0 && ms <= 17 && typeof document == 'object' && document.visibilityState == 'visible') {
        if (!frameSleep.listening) {
          frameSleep.listening = true;
          document.addEventListener('visibilitychange', frameSleep.hidden);
        }
        {{{ runtimeKeepalivePush() }}}
        const wake = (inFrame) => {
          if (frameSleep.wake !== wake) return; // woken already
          frameSleep.wake = null;
          {{{ runtimeKeepalivePop() }}}
          Module.inAnimationFrame = inFrame;
          const times = globalThis.egatorusSleepTimes;
          if (times) {
            times.wokeAt = performance.now();
            times.sleptAt = 0;
          }
          callUserCallback(wakeUp);
          if (times && times.sleptAt) times.unwind = (times.unwind || 0) + performance.now() - times.sleptAt;
          Module.inAnimationFrame = false;
        };
        frameSleep.wake = wake;
        requestAnimationFrame(() => wake(true));
      } else {
        safeSetTimeout(wakeUp, ms);
      }
    });
  },
});
