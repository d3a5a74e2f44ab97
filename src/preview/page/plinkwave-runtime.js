// Page runtime: readiness of the project page and error reporting. Injected by the
// engine at document end of the main frame; a classic script, not a module.
(function () {
  'use strict';
  const PREFIX = '[Plinkwave Runtime]';

  window.__projectReady = false;
  window.__projectDuration = 0;

  function compositions() {
    return Array.from(document.querySelectorAll('[data-composition-id]'));
  }

  function numberOf(value) {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }

  window.addEventListener('error', function (event) {
    console.error(PREFIX + ' Uncaught error: ' + event.message + ' at ' + event.filename + ':' + event.lineno);
  });
  window.addEventListener('unhandledrejection', function (event) {
    const reason = event.reason;
    const text = (reason && reason.message) || reason || 'unknown';
    console.error(PREFIX + ' Unhandled promise rejection: ' + text);
  });

  // True once every composition has a timeline.
  function checkReady() {
    const list = compositions();
    if (list.length === 0) {
      console.warn(PREFIX + ' checkReady: no composition divs found in DOM');
      return false;
    }
    const timelines = window.__timelines;
    let total = 0;
    const missing = [];
    for (const node of list) {
      const id = node.getAttribute('data-composition-id');
      total += numberOf(node.getAttribute('data-duration'));
      if (!timelines || !timelines[id]) missing.push(id);
    }
    if (missing.length === 0) {
      window.__projectReady = true;
      window.__projectDuration = total;
      console.log(PREFIX + ' Project ready — ' + list.length + ' compositions, ' + total.toFixed(2) + 's total');
      if (typeof window.__seekProject === 'function') window.__seekProject(0);
      return true;
    }
    const have = timelines ? Object.keys(timelines).join(', ') : 'none';
    console.log(PREFIX + ' Waiting for timelines: ' + missing.join(', ') + ' (have: ' + have + ')');
    return false;
  }

  function startPolling() {
    if (checkReady()) return;
    let ticks = 0;
    const timer = setInterval(function () {
      ticks += 1;
      if (checkReady()) {
        clearInterval(timer);
      } else if (ticks > 200) {
        console.error(PREFIX + ' Gave up waiting for timelines after 10s');
        clearInterval(timer);
      }
    }, 50);
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', startPolling, { once: true });
  } else {
    startPolling();
  }
})();
