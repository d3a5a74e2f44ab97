// Picking and direct manipulation in the preview page: hover and selection boxes, click
// selection, in-place text editing, dragging of added elements with a centre snap, and the
// selection functions the engine calls. Injected by the engine at document end, right after
// the runtime, whose seek and capture-mode switches it follows. A classic script; its pure
// rules are also loadable by node's test runner.
(function () {
  'use strict';

  const pickingRules = (function () {
    'use strict';

    const TEXT_TAGS = new Set(['div', 'span', 'p', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'a', 'li', 'td', 'th', 'label',
      'em', 'strong', 'b', 'i', 'u', 'small', 'blockquote', 'figcaption']);

    // The page zoom from the body's computed transform: the first number of "matrix(...)".
    function pageZoom(transform) {
      if (typeof transform !== 'string' || !transform.startsWith('matrix(')) return 1;
      const n = parseFloat(transform.slice(7));
      return Number.isFinite(n) && n > 0 ? n : 1;
    }

    // Of the hit candidates (topmost first; {zIndex, area}), the index of the one kept: the
    // highest z-index (not a number counts 0), then the smaller area, then the first.
    function pickIndex(candidates) {
      let best = -1;
      for (let i = 0; i < candidates.length; i += 1) {
        const z = Number.isFinite(candidates[i].zIndex) ? candidates[i].zIndex : 0;
        if (best < 0) { best = i; continue; }
        const bz = Number.isFinite(candidates[best].zIndex) ? candidates[best].zIndex : 0;
        if (z > bz || (z === bz && candidates[i].area < candidates[best].area)) best = i;
      }
      return best;
    }

    // A press arms a drag once the pointer moved at least 4 px in the viewport and 3 px on screen.
    function armsDrag(dxClient, dyClient, dxScreen, dyScreen) {
      return Math.hypot(dxClient, dyClient) >= 4 && Math.hypot(dxScreen, dyScreen) >= 3;
    }

    function snapThreshold(innerWidth) {
      return Math.max(6, 0.006 * innerWidth);
    }

    // The centre snap of one drag move. comp and el are rectangles {left, top, width, height}
    // in viewport pixels after the move; answers the CSS-pixel corrections and what snapped.
    function centreSnap(comp, el, zoom, lockX, innerWidth) {
      const cx = (comp.left + comp.width / 2) - (el.left + el.width / 2);
      const cy = (comp.top + comp.height / 2) - (el.top + el.height / 2);
      const threshold = snapThreshold(innerWidth);
      const snapX = !lockX && Math.abs(cx) <= threshold;
      const snapY = Math.abs(cy) <= threshold;
      return { snapX, snapY, dx: snapX ? cx / zoom : 0, dy: snapY ? cy / zoom : 0 };
    }

    // An element counts as text when it was split for animation, or when its tag is a text tag
    // and every child element is a line break.
    function isTextElement(tag, hasSplit, childTags) {
      if (hasSplit) return true;
      return TEXT_TAGS.has(String(tag).toLowerCase()) && childTags.every((t) => String(t).toLowerCase() === 'br');
    }

    function cutMarkup(html) {
      return html.length > 500 ? html.slice(0, 500) + '...' : html;
    }

    function trimText(text) {
      const t = text.endsWith('\n') ? text.slice(0, -1) : text;
      return t === '' ? null : t;
    }

    function inlinePixels(value) {
      const n = parseFloat(value);
      return Number.isFinite(n) ? n : 0;
    }

    // Modifier keys on this platform. Ctrl stands where a Mac uses Command. Window managers
    // take Alt-drag for moving windows, so a duplicating drag also accepts Ctrl+Shift; that
    // chord keeps the snap on (Ctrl alone turns it off).
    function snapsOff(event) {
      return !!event.ctrlKey && !event.shiftKey;
    }

    function duplicatesDrag(event) {
      return !!event.altKey || (!!event.ctrlKey && !!event.shiftKey);
    }

    // Escape, or Ctrl-Return, ends an in-place text edit.
    function endsTextEdit(event) {
      return event.key === 'Escape' || (event.key === 'Enter' && !!event.ctrlKey);
    }

    return { pageZoom, pickIndex, armsDrag, snapThreshold, centreSnap, isTextElement, cutMarkup, trimText, inlinePixels,
      snapsOff, duplicatesDrag, endsTextEdit };
  })();

  function installPicking(window, document, rules) {
    'use strict';
    window.__pwPickingInstalled = true;
    window.__lastInspectedElement = null;

    let selected = null;
    let hovered = null;
    let editing = false;
    let drag = null;
    let swallowClick = false;

    function post(message) {
      try {
        window.webkit.messageHandlers.plinkwave.postMessage(message);
      } catch (e) {
        // A page without the message handler keeps working.
      }
    }

    function box(id, style) {
      const node = document.createElement('div');
      node.id = id;
      node.style.cssText = style;
      document.documentElement.appendChild(node);
      return node;
    }

    const hoverBox = box('__plinkwave-hover', 'position:fixed;pointer-events:none;border:2px solid rgba(59,130,246,0.4);background:rgba(59,130,246,0.06);z-index:999998;display:none;transition:all 0.08s ease;');
    const selectionBox = box('__plinkwave-selection', 'position:fixed;pointer-events:none;border:2px solid rgba(59,130,246,0.9);background:rgba(59,130,246,0.12);z-index:999997;display:none;');
    const guideV = box('__plinkwave-guide-v', 'position:fixed;pointer-events:none;width:1px;background:rgba(255,45,150,0.9);z-index:999999;display:none;');
    const guideH = box('__plinkwave-guide-h', 'position:fixed;pointer-events:none;height:1px;background:rgba(255,45,150,0.9);z-index:999999;display:none;');
    const overlays = new Set([hoverBox, selectionBox, guideV, guideH]);
    const BLUE = 'rgba(59,130,246,0.9)';
    const AMBER = 'rgba(234,179,8,0.9)';

    function hide(node) { node.style.display = 'none'; }

    function place(node, el) {
      const r = el.getBoundingClientRect();
      node.style.left = r.left + 'px';
      node.style.top = r.top + 'px';
      node.style.width = r.width + 'px';
      node.style.height = r.height + 'px';
      node.style.display = 'block';
    }

    function capturing() { return window.__captureMode === true; }

    function setCursor(value) { if (document.body) document.body.style.cursor = value; }

    function addedKey(el) {
      const key = el && el.getAttribute && el.getAttribute('data-pw-added');
      return key ? key : null;
    }

    function compositionOf(el) {
      return el && el.closest ? el.closest('[data-composition-id]') : null;
    }

    function isText(el) {
      const childTags = Array.from(el.children || []).map((c) => c.tagName);
      return rules.isTextElement(el.tagName, el.hasAttribute('data-pw-split'), childTags);
    }

    function describe(el) {
      const r = el.getBoundingClientRect();
      const cs = window.getComputedStyle(el);
      const comp = compositionOf(el);
      const rendered = typeof el.innerText === 'string' && el.innerText !== '' ? el.innerText : (el.textContent || '');
      return {
        tag: el.tagName.toLowerCase(),
        id: el.id ? el.id : null,
        classes: Array.from(el.classList || []),
        textContent: rules.trimText(rendered),
        outerHTML: rules.cutMarkup(el.outerHTML || ''),
        compositionID: comp ? comp.getAttribute('data-composition-id') : null,
        isText: isText(el),
        pwKey: addedKey(el),
        rect: { x: r.x, y: r.y, width: r.width, height: r.height },
        styles: { opacity: cs.opacity, color: cs.color, backgroundColor: cs.backgroundColor, fontSize: cs.fontSize, fontWeight: cs.fontWeight },
      };
    }

    function hitTest(x, y) {
      const candidates = [];
      for (const el of document.elementsFromPoint(x, y)) {
        if (overlays.has(el) || el === document.body || el === document.documentElement) continue;
        const tag = el.tagName.toLowerCase();
        if (tag === 'canvas' || tag === 'script' || tag === 'style' || el.hasAttribute('data-composition-id')) continue;
        const r = el.getBoundingClientRect();
        candidates.push({ el, zIndex: parseInt(window.getComputedStyle(el).zIndex, 10), area: r.width * r.height });
      }
      const index = rules.pickIndex(candidates);
      if (index < 0) return null;
      const el = candidates[index].el;
      if (!addedKey(el)) {
        const owner = el.parentElement && el.parentElement.closest('[data-pw-added]');
        if (owner && addedKey(owner)) return owner;
      }
      return el;
    }

    function select(el, silent) {
      if (editing) return;
      selected = el || null;
      if (selected) {
        place(selectionBox, selected);
        if (!silent) post({ type: 'elementSelected', element: describe(selected) });
      } else {
        hide(selectionBox);
        if (!silent) post({ type: 'elementDeselected' });
      }
    }

    function hideGuides() { hide(guideV); hide(guideH); }

    // ---- Page functions ----

    window.__clearHighlight = function () { hide(hoverBox); };

    window.__refreshSelectionOverlay = function () {
      if (selected && !editing) place(selectionBox, selected);
    };

    window.__getSelectedInfo = function () { return selected ? describe(selected) : null; };

    window.__inspectElementByKey = function (key) {
      const el = Array.from(document.querySelectorAll('[data-pw-added]')).find((n) => n.getAttribute('data-pw-added') === key);
      window.__lastInspectedElement = el ? describe(el) : null;
      return window.__lastInspectedElement;
    };

    window.__deselectElement = function () {
      if (editing) return;
      selected = null;
      hide(selectionBox);
    };

    window.__selectBySelector = function (selector, compositionID) {
      if (editing) return null;
      let scope = document;
      if (compositionID) {
        scope = Array.from(document.querySelectorAll('[data-composition-id]'))
          .find((n) => n.getAttribute('data-composition-id') === compositionID);
        if (!scope) return null;
      }
      const el = scope.querySelector(selector);
      if (!el) return null;
      select(el, false);
      return describe(el);
    };

    window.__getSceneBodyHTML = function (id) {
      const comp = Array.from(document.querySelectorAll('[data-composition-id]')).find((n) => n.getAttribute('data-composition-id') === id);
      if (!comp) return null;
      const copy = comp.cloneNode(true);
      copy.querySelectorAll('canvas, [data-pw-added]').forEach((n) => n.remove());
      return copy.innerHTML;
    };

    // Seeking keeps the selection box over the selected element, or clears the selection when
    // its composition went out of view; capture mode hides the boxes.
    function followSeek() {
      if (!selected || capturing()) return;
      const comp = compositionOf(selected);
      if (comp && comp.style.display === 'none') {
        if (!editing) select(null, false);
        return;
      }
      if (editing) return;
      if (selected.style.visibility === 'hidden') hide(selectionBox);
      else place(selectionBox, selected);
    }

    const runtimeSeek = window.__seekProject;
    if (typeof runtimeSeek === 'function') {
      window.__seekProject = function (t) {
        const result = runtimeSeek.apply(this, arguments);
        followSeek();
        return result;
      };
    }
    const runtimeCaptureMode = window.__setCaptureMode;
    window.__setCaptureMode = function (flag) {
      if (typeof runtimeCaptureMode === 'function') runtimeCaptureMode.apply(this, arguments);
      else window.__captureMode = !!flag;
      if (window.__captureMode) { hide(hoverBox); hide(selectionBox); hideGuides(); }
    };

    // ---- Text editing ----

    function beginEditing(el) {
      if (el.id && window.__pwSplits && window.__pwSplits[el.id]) {
        const rendered = el.innerText;
        try {
          window.__pwSplits[el.id].revert();
        } catch (e) {
          el.textContent = rendered;
        }
        delete window.__pwSplits[el.id];
        el.removeAttribute('data-pw-split');
      }
      editing = true;
      post({ type: 'textEditBegin' });
      el.contentEditable = 'plaintext-only';
      el.focus();
      const range = document.createRange();
      range.selectNodeContents(el);
      const sel = window.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
      hide(hoverBox);
      selectionBox.style.borderColor = AMBER;
      setCursor('');
      hovered = null;

      // The edit ends once: on losing the focus, or at once on Escape or Ctrl-Return
      // (a page without the window's focus gets no blur event).
      let finished = false;
      const finish = function () {
        if (finished) return;
        finished = true;
        el.removeEventListener('keydown', onKey, true);
        el.removeEventListener('blur', finish);
        el.contentEditable = 'false';
        editing = false;
        hide(selectionBox);
        selectionBox.style.borderColor = BLUE;
        selected = null;
        post({ type: 'textEditComplete', element: describe(el) });
      };
      const onKey = function (event) {
        if (rules.endsTextEdit(event)) {
          event.preventDefault();
          el.blur();
          finish();
        }
      };
      el.addEventListener('keydown', onKey, true);
      el.addEventListener('blur', finish);
    }

    // ---- Dragging ----

    function endDrag() {
      const record = drag;
      if (!record) return;
      drag = null;
      hideGuides();
      if (!record.armed) return;
      setCursor('');
      hovered = null;
      swallowClick = true;
      post({
        type: 'elementMoved',
        element: describe(record.el),
        x: Math.round(rules.inlinePixels(record.el.style.left)),
        y: Math.round(rules.inlinePixels(record.el.style.top)),
        duplicated: record.duplicate,
      });
    }

    function moveDrag(event) {
      const d = drag;
      const dx = d.lockX ? 0 : (event.clientX - d.startClientX) / d.zoom;
      const dy = (event.clientY - d.startClientY) / d.zoom;
      let left = d.baseLeft + dx;
      let top = d.baseTop + dy;
      d.el.style.left = left + 'px';
      d.el.style.top = top + 'px';
      let snapX = false;
      let snapY = false;
      if (!rules.snapsOff(event) && d.compEl) {
        const comp = d.compEl.getBoundingClientRect();
        const snap = rules.centreSnap(comp, d.el.getBoundingClientRect(), d.zoom, d.lockX, window.innerWidth);
        snapX = snap.snapX;
        snapY = snap.snapY;
        if (snapX) {
          left += snap.dx;
          d.el.style.left = left + 'px';
          const x = comp.left + comp.width / 2;
          Object.assign(guideV.style, { left: x + 'px', top: comp.top + 'px', height: comp.height + 'px', display: 'block' });
        }
        if (snapY) {
          top += snap.dy;
          d.el.style.top = top + 'px';
          const y = comp.top + comp.height / 2;
          Object.assign(guideH.style, { top: y + 'px', left: comp.left + 'px', width: comp.width + 'px', display: 'block' });
        }
      }
      if (!snapX) hide(guideV);
      if (!snapY) hide(guideH);
      if ((snapX && !d.snappedX) || (snapY && !d.snappedY)) post({ type: 'snapHaptic' });
      d.snappedX = snapX;
      d.snappedY = snapY;
      place(selectionBox, d.el);
    }

    // ---- Listeners ----

    document.addEventListener('mousemove', function (event) {
      if (drag) {
        if (event.buttons === 0) { endDrag(); return; }
        if (!drag.armed) {
          if (!rules.armsDrag(event.clientX - drag.startClientX, event.clientY - drag.startClientY,
            event.screenX - drag.startScreenX, event.screenY - drag.startScreenY)) return;
          drag.armed = true;
          drag.duplicate = rules.duplicatesDrag(event);
          select(drag.el, false);
          hide(hoverBox);
          setCursor(drag.duplicate ? 'copy' : 'grabbing');
        }
        moveDrag(event);
        return;
      }
      if (editing || capturing()) return;
      const hit = hitTest(event.clientX, event.clientY);
      if (hit === hovered) return;
      hovered = hit;
      setCursor(hit && addedKey(hit) ? 'grab' : '');
      if (!hit || hit === selected) hide(hoverBox);
      else place(hoverBox, hit);
    }, true);

    // The pointer left the page: an "out" event with nowhere to go.
    document.addEventListener('mouseout', function (event) {
      if (event.relatedTarget) return;
      hovered = null;
      hide(hoverBox);
      if (!drag) setCursor('');
    }, true);

    document.addEventListener('click', function (event) {
      if (swallowClick) { swallowClick = false; return; }
      if (editing || capturing()) return;
      const hit = hitTest(event.clientX, event.clientY);
      if (hit === selected) return;
      select(hit, false);
      hide(hoverBox);
    }, true);

    document.addEventListener('dblclick', function (event) {
      // A second double-click inside the text being edited only selects words: the edit is
      // already under way and must end (and report) once.
      if (capturing() || editing) return;
      const hit = hitTest(event.clientX, event.clientY);
      if (!hit || !isText(hit)) return;
      event.preventDefault();
      select(hit, false);
      beginEditing(hit);
    }, true);

    document.addEventListener('contextmenu', function (event) {
      if (capturing()) return;
      const hit = hitTest(event.clientX, event.clientY);
      window.__lastInspectedElement = hit ? describe(hit) : null;
      select(hit, false);
    }, true);

    document.addEventListener('mousedown', function (event) {
      swallowClick = false;
      if (editing || capturing() || event.button !== 0 || event.detail > 1) return;
      const hit = hitTest(event.clientX, event.clientY);
      if (!hit || !addedKey(hit)) return;
      const compEl = compositionOf(hit);
      const axis = compEl && window.__pwTextDragAxis ? window.__pwTextDragAxis[compEl.getAttribute('data-composition-id')] : undefined;
      drag = {
        el: hit,
        compEl,
        startClientX: event.clientX,
        startClientY: event.clientY,
        startScreenX: event.screenX,
        startScreenY: event.screenY,
        baseLeft: rules.inlinePixels(hit.style.left),
        baseTop: rules.inlinePixels(hit.style.top),
        zoom: rules.pageZoom(document.body ? window.getComputedStyle(document.body).transform : 'none'),
        lockX: hit.tagName.toLowerCase() !== 'img' && !!compEl && axis === 'y',
        armed: false,
        duplicate: false,
        snappedX: false,
        snappedY: false,
      };
      post({ type: 'overlayPressBegan' });
    }, true);

    document.addEventListener('mouseup', endDrag, true);
    window.addEventListener('blur', endDrag);

    document.addEventListener('keydown', function (event) {
      if (event.key !== 'Escape' || editing || capturing()) return;
      if (drag && drag.armed) {
        const d = drag;
        d.el.style.left = d.baseLeft + 'px';
        d.el.style.top = d.baseTop + 'px';
        place(selectionBox, d.el);
        drag = null;
        hideGuides();
        setCursor('');
        hovered = null;
        return;
      }
      drag = null;
      selected = null;
      hide(selectionBox);
      post({ type: 'elementDeselected' });
    }, true);
  }

  if (typeof module === 'object' && module && module.exports) module.exports = pickingRules;
  if (typeof window !== 'undefined' && typeof document !== 'undefined' && !window.__pwPickingInstalled) {
    installPicking(window, document, pickingRules);
  }
})();
