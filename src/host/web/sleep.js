// The machine's sleeps (emscripten_sleep). A short one, the pacer's wait for a frame's
// end, ends at the browser's next animation frame, where the page draws what the machine
// made: the machine and the drawing share one task per refresh of the display instead of
// a timer's task each. A timer stands by, for a page hidden meanwhile (it has no
// animation frames). A longer sleep, or any while the page is not shown, is a timer's.
mergeInto(LibraryManager.library, {
  emscripten_sleep__deps: ['$safeSetTimeout', '$callUserCallback'],
  emscripten_sleep: function(ms) {
    Asyncify.handleSleep((wakeUp) => {
      if (ms > 0 && ms <= 17 && typeof document == 'object' && document.visibilityState == 'visible') {
        {{{ runtimeKeepalivePush() }}}
        let done = false;
        const wake = (inFrame) => {
          if (done) return;
          done = true;
          {{{ runtimeKeepalivePop() }}}
          Module.inAnimationFrame = inFrame;
          callUserCallback(wakeUp);
          Module.inAnimationFrame = false;
        };
        const timer = setTimeout(() => wake(false), ms + 100);
        requestAnimationFrame(() => {
          clearTimeout(timer);
          wake(true);
        });
      } else {
        safeSetTimeout(wakeUp, ms);
      }
    });
  },
});
