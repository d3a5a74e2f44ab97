// Page runtime: readiness of the project page, seeking, capture and warm-up calls, error
// reporting. Injected by the engine at document end of the main frame; a classic script, not
// a module. The picking layer, injected right after it, wraps __seekProject and
// __setCaptureMode to keep its selection and boxes in step.
(function () {
  'use strict';
  const PREFIX = '[Plinkwave Runtime]';
  const READY_POLL_MS = 50;
  const READY_MAX_TICKS = 200;
  const WARMUP_ATTEMPTS = 5;
  const WARMUP_SAMPLES = 20000;

  window.__projectReady = false;
  window.__projectDuration = 0;

  function quoted(id) {
    return '"' + id + '"';
  }

  function numberOf(value) {
    const n = Number(value);
    return Number.isFinite(n) ? n : 0;
  }

  function compositions() {
    return Array.from(document.querySelectorAll('[data-composition-id]'));
  }

  function sceneHandle(id) {
    const scenes = window.__plinkwaveScenes;
    return scenes ? scenes[id] : undefined;
  }

  // ---- Seeking ----------------------------------------------------------------------------

  // The composition shown at project time t: at a boundary the later one wins, the last one
  // stays visible at the very end, and times outside the project show nothing.
  function isActive(start, duration, t, isLast) {
    const end = start + duration;
    return t >= start && (t < end || (isLast && t === end));
  }

  window.__seekProject = function (t) {
    const list = compositions();
    if (list.length === 0) {
      console.warn(PREFIX + ' __seekProject called but no compositions found');
      return;
    }
    // The picture a seek asks for goes before the page's background work.
    noteEdit();
    const time = Number(t);
    list.forEach(function (node, index) {
      const id = node.getAttribute('data-composition-id');
      const start = numberOf(node.getAttribute('data-start'));
      const duration = numberOf(node.getAttribute('data-duration'));
      if (!isActive(start, duration, time, index === list.length - 1)) {
        node.style.display = 'none';
        return;
      }
      node.style.display = 'block';
      const timeline = window.__timelines ? window.__timelines[id] : undefined;
      if (timeline) timeline.seek(time - start, false);
      else console.warn(PREFIX + ' No timeline for composition ' + quoted(id));
      const handle = sceneHandle(id);
      if (handle && typeof handle.render === 'function') handle.render();
    });
  };

  // Resolves once what the shown compositions were asked to draw so far is on screen.
  window.__pwShownPictureOut = async function () {
    for (const node of compositions()) {
      if (node.style.display === 'none') continue;
      const handle = sceneHandle(node.getAttribute('data-composition-id'));
      if (handle && typeof handle.__shownPictureOut === 'function') await handle.__shownPictureOut();
    }
    return true;
  };

  // ---- Readiness --------------------------------------------------------------------------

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
      if (typeof performance !== 'undefined' && performance.mark) performance.mark('pw-project-ready');
      console.log(PREFIX + ' Project ready — ' + list.length + ' compositions, ' + total.toFixed(2) + 's total');
      window.__seekProject(0);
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
      } else if (ticks === READY_MAX_TICKS + 1) {
        // Software rendering on a busy machine can take longer than this: say so once and
        // keep looking; the engine decides when a load has failed.
        console.error(PREFIX + ' Still waiting for timelines after 10s');
      }
    }, READY_POLL_MS);
  }

  // ---- Error reporting --------------------------------------------------------------------

  window.addEventListener('error', function (event) {
    console.error(PREFIX + ' Uncaught error: ' + event.message + ' at ' + event.filename + ':' + event.lineno);
  });
  window.addEventListener('unhandledrejection', function (event) {
    const reason = event.reason;
    const text = (reason && reason.message) || reason || 'unknown';
    console.error(PREFIX + ' Unhandled promise rejection: ' + text);
  });

  // ---- Capture and warm-up ----------------------------------------------------------------

  window.__setCaptureMode = function (flag) {
    window.__captureMode = !!flag;
  };

  window.__setDomCaptureMode = function (flag) {
    const canvases = Array.from(document.querySelectorAll('canvas'));
    if (flag) {
      window.__pwPrevBodyBg = document.body.style.background;
      document.body.style.background = 'transparent';
      for (const canvas of canvases) {
        canvas.setAttribute('data-pw-prev-display', canvas.style.display || '');
        canvas.style.display = 'none';
      }
      window.__domCapture = true;
    } else {
      document.body.style.background = window.__pwPrevBodyBg || '';
      for (const canvas of canvases) {
        const previous = canvas.getAttribute('data-pw-prev-display');
        canvas.style.display = previous === null ? '' : previous;
        canvas.removeAttribute('data-pw-prev-display');
      }
      window.__domCapture = false;
    }
  };

  // True when some sampled pixel of an RGBA readback is not fully transparent.
  function hasVisiblePixel(pixels) {
    const count = Math.floor(pixels.length / 4);
    const step = Math.max(1, Math.floor(count / WARMUP_SAMPLES));
    for (let i = 0; i < count; i += step) {
      if (pixels[i * 4 + 3] !== 0) return true;
    }
    return false;
  }

  // The page's background work (hidden scenes made ready, see plinkwave-preparation.js) waits
  // while edits come.
  function noteEdit() {
    if (typeof window.__pwNoteEdit === 'function') window.__pwNoteEdit();
  }

  // A warm-up is a step of the rebuild after an edit (or of an export's start), which seeks
  // again once it is over: the background work waits until then.
  window.__warmupComposition = async function (id, use) {
    const handle = sceneHandle(id);
    if (!handle) return false;
    noteEdit();
    try {
      return await warmUp(id, handle, use);
    } finally {
      noteEdit();
    }
  };

  // `use` 'view' makes ready only what the view shows (its shaders, then its picture drawn and
  // on screen); otherwise the export's captures are made ready too, by captures at their full,
  // supersampled size: a chain and targets the editing preview has no use for, which cost
  // seconds of software GL and hundreds of MB that the process keeps once they are made.
  async function warmUp(id, handle, use) {
    const renderer = handle.renderer;
    // The picture the canvas was just given goes to the screen first: a warm-up queued behind
    // it would hold it back for as long as the warm-up's supersampled draws take.
    if (typeof handle.__shownPictureOut === 'function') await handle.__shownPictureOut();
    // A rebuild seeks before it warms the scene up for the view: when that seek drew it, its
    // shaders are made and its picture is out, and drawing it again only queued a second full
    // draw ahead of the user's next edit.
    if (use === 'view' && typeof handle.__showsItsPicture === 'function' && handle.__showsItsPicture()) return true;
    if (renderer && handle.scene && handle.camera && typeof renderer.compileAsync === 'function') {
      try {
        await renderer.compileAsync(handle.scene, handle.camera);
      } catch (e) {
        console.warn(PREFIX + ' warmup compileAsync failed for ' + quoted(id) + ': ' + ((e && e.message) || e));
      }
    }
    if (use === 'view') {
      if (typeof handle.render === 'function') {
        try {
          handle.render();
        } catch (e) {
          console.warn(PREFIX + ' warmup render failed for ' + quoted(id) + ': ' + ((e && e.message) || e));
        }
      }
      if (typeof handle.__shownPictureOut === 'function') await handle.__shownPictureOut();
      return true;
    }
    if (typeof handle.readPixels !== 'function') return true;
    for (let attempt = 0; attempt < WARMUP_ATTEMPTS; attempt += 1) {
      let result = null;
      try {
        // As the export's frames are taken: at the canvas size, so its averaging is ready too.
        result = await handle.readPixels({ reduce: true });
      } catch (e) {
        result = null;
      }
      if (!result || !result.pixels) return true;
      if (hasVisiblePixel(result.pixels)) return true;
    }
    console.warn(PREFIX + ' warmup for ' + quoted(id) + ' exhausted 5 attempts without confirming opaque 3D output.');
    return true;
  }

  window.__prerollComposition = function (id) {
    const handle = sceneHandle(id);
    if (!handle || typeof handle.render !== 'function') return false;
    try {
      handle.render();
    } catch (e) {
      // A failed pre-roll only costs the warm start.
    }
    return true;
  };

  const BASE64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';

  // Native encoders first: a supersampled 1080p frame is over 30 MB.
  const BASE64_CHUNK = 3 * 16384;

  function base64Of(bytes) {
    if (typeof bytes.toBase64 === 'function') return bytes.toBase64();
    if (typeof btoa === 'function') {
      const parts = [];
      for (let at = 0; at < bytes.length; at += BASE64_CHUNK) {
        const chunk = bytes.subarray(at, at + BASE64_CHUNK);
        parts.push(btoa(String.fromCharCode.apply(null, chunk)));
      }
      return parts.join('');
    }
    let out = '';
    let i = 0;
    for (; i + 2 < bytes.length; i += 3) {
      const n = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
      out += BASE64[n >> 18] + BASE64[(n >> 12) & 63] + BASE64[(n >> 6) & 63] + BASE64[n & 63];
    }
    if (i < bytes.length) {
      const n = (bytes[i] << 16) | ((i + 1 < bytes.length ? bytes[i + 1] : 0) << 8);
      out += BASE64[n >> 18] + BASE64[(n >> 12) & 63];
      out += i + 1 < bytes.length ? BASE64[(n >> 6) & 63] + '=' : '==';
    }
    return out;
  }

  // The timeline time the frame was drawn at, as the read-back said it; null when it did not.
  function sceneTimeOf(result) {
    return typeof result.sceneTime === 'number' && Number.isFinite(result.sceneTime) ? result.sceneTime : null;
  }

  // `reduce` asks for a supersampled picture at the canvas size. `reuse` ({session, frame}: frame
  // `frame` of an export) lets the page answer {unchanged, since, sceneTime} instead of drawing
  // when the picture cannot differ from frame `since` of the same export.
  window.__captureFrameBase64 = function (id, processed, reduce, reuse) {
    const handle = sceneHandle(id);
    if (!handle || typeof handle.readPixels !== 'function') return Promise.resolve(null);
    const read = processed || typeof handle.readPixelsRaw !== 'function' ? handle.readPixels : handle.readPixelsRaw;
    const verdict = reuse && typeof window.__pwJudgeExportFrame === 'function'
      ? window.__pwJudgeExportFrame(id, { session: reuse.session, frame: reuse.frame, processed: processed === true, reduce: reduce === true })
      : null;
    if (verdict && verdict.unchanged) {
      return Promise.resolve({ unchanged: true, since: verdict.since, sceneTime: verdict.sceneTime });
    }
    return Promise.resolve()
      .then(function () {
        return read({ reduce: reduce === true });
      })
      .then(function (result) {
        if (verdict) verdict.settle(!!(result && result.pixels));
        if (!result || !result.pixels) return null;
        const pixels = result.pixels;
        const bytes = pixels instanceof Uint8Array ? pixels : new Uint8Array(pixels.buffer, pixels.byteOffset, pixels.byteLength);
        return {
          srcWidth: result.srcWidth,
          srcHeight: result.srcHeight,
          outWidth: result.outWidth,
          outHeight: result.outHeight,
          bottomUp: result.bottomUp === true,
          sceneTime: sceneTimeOf(result),
          data: base64Of(bytes),
        };
      })
      .catch(function (e) {
        if (verdict) verdict.settle(false);
        console.error(PREFIX + ' readPixels failed: ' + ((e && e.message) || e));
        return null;
      });
  };

  // A page that only warms the page process up has no compositions and never becomes ready:
  // it is not watched (it would warn at every poll until the project's page replaces it).
  const root = document.documentElement;
  const warmingUp = !!root && root.hasAttribute('data-warm-up');
  if (!warmingUp) {
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', startPolling, { once: true });
    } else {
      startPolling();
    }
  }
})();
