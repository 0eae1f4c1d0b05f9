// The machine's sleeps (emscripten_sleep). A short one, the pacer's wait for a frame's
// end, ends at the browser's next animation frame, where the page draws what the machine
// made: the machine and the drawing share one task per refresh of the display instead of
// a timer's task each. A longer one, or any while the page is not shown (no animation
// frames come then), ends on a timer.
mergeInto(LibraryManager.library, {
  emscripten_sleep__deps: ['$safeSetTimeout', '$callUserCallback'],
  emscripten_sleep: function(ms) {
    Asyncify.handleSleep((wakeUp) => {
      if (ms > 0 && ms <= 17 && typeof document == 'object' && document.visibilityState == 'visible') {
        {{{ runtimeKeepalivePush() }}}
        requestAnimationFrame(() => {
          {{{ runtimeKeepalivePop() }}}
          Module.inAnimationFrame = true;
          callUserCallback(wakeUp);
          Module.inAnimationFrame = false;
        });
      } else {
        safeSetTimeout(wakeUp, ms);
      }
    });
  },
});
