// The renderer the compositions share and its canvas: where the canvas sits, the size it draws
// at, the composition it shows, and the renderer's compilations one after another. With the
// small page-side helpers the other post-processing modules use.
import * as THREE from 'three/webgpu';
import { shownPixelRatio, magnificationOf } from './plinkwave-postfx-rules.js';

export function quoted(id) {
  return '"' + id + '"';
}

export function timelineTime(id) {
  const timeline = window.__timelines ? window.__timelines[id] : undefined;
  return timeline && typeof timeline.time === 'function' ? Number(timeline.time()) || 0 : 0;
}

// The time of the composition's timeline as a frame is drawn, for the engine to check against
// the time it sought; null when the composition has no timeline to say it.
export function drawnTime(id) {
  const timeline = window.__timelines ? window.__timelines[id] : undefined;
  if (!timeline || typeof timeline.time !== 'function') return null;
  const t = Number(timeline.time());
  return Number.isFinite(t) ? t : null;
}

export function nextFrame(fn) {
  requestAnimationFrame(fn);
}

// The project's size in pixels, whatever size the canvas is drawn at.
export function canvasSize(renderer) {
  const size = renderer.getSize(new THREE.Vector2());
  return { w: Math.floor(size.x), h: Math.floor(size.y) };
}

export function compositionNode(id) {
  return document.querySelector('[data-composition-id="' + CSS.escape(id) + '"]');
}

export function isShown(node) {
  return !!(node && node.style && node.style.display !== '' && node.style.display !== 'none');
}

// Compositions may share one renderer and so one canvas. The canvas sits in the composition
// it last drew; a render of a shown composition takes it over, and a hidden one drawing while
// another composition shows the canvas draws off-screen instead (a pre-roll), so the picture
// on screen stays the shown scene's. True when the render goes to the canvas.
export function presentCanvas(id, renderer) {
  const canvas = renderer.domElement;
  const container = compositionNode(id);
  if (!canvas || !container || canvas.parentNode === container) return true;
  if (isShown(canvas.parentNode) && !isShown(container)) return false;
  container.insertBefore(canvas, container.firstChild);
  return true;
}

// A supersampled capture resizes the canvas, which clears it; the composition on screen
// draws again on the next frame.
export function repaintShown(renderer) {
  if (window.__captureMode === true) return;
  const holder = renderer.domElement && renderer.domElement.parentNode;
  if (!isShown(holder)) return;
  const handle = (window.__plinkwaveScenes || {})[holder.getAttribute('data-composition-id')];
  nextFrame(() => {
    try {
      if (handle && typeof handle.render === 'function') handle.render();
    } catch (e) {
      // A repaint that fails leaves the canvas as the capture left it.
    }
  });
}

// Keeps a renderer's canvas at the size the page is shown at (see shownPixelRatio): at once,
// and again whenever the view's zoom or size changes, then the shown composition draws anew.
const followedRenderers = new WeakSet();

export function followShownSize(renderer) {
  if (followedRenderers.has(renderer) || typeof window === 'undefined') return;
  followedRenderers.add(renderer);
  const apply = () => {
    const { w, h } = canvasSize(renderer);
    // While a pinch magnifies the page the canvas draws at the project's size, as it always
    // did: one change of size when the pinch begins and one when it ends, instead of a new
    // size at every step of the gesture and of its spring back.
    const pinched = !!document.body && magnificationOf(document.body.style.transform) > 1;
    const ratio = pinched ? 1 : shownPixelRatio(window.devicePixelRatio, w, h);
    if (ratio === renderer.getPixelRatio()) return false;
    renderer.setPixelRatio(ratio);
    return true;
  };
  let pending = false;
  const changed = () => {
    if (pending) return;
    pending = true;
    nextFrame(() => {
      pending = false;
      if (apply()) repaintShown(renderer);
    });
  };
  // A zoom that fits a resized view keeps the page's size in CSS pixels, so no resize event
  // comes: the device pixel ratio's own media query tells.
  const watchRatio = () => {
    if (typeof window.matchMedia !== 'function') return;
    const query = window.matchMedia('(resolution: ' + window.devicePixelRatio + 'dppx)');
    const onChange = () => {
      query.removeEventListener('change', onChange);
      watchRatio();
      changed();
    };
    query.addEventListener('change', onChange);
  };
  window.addEventListener('resize', changed);
  watchRatio();
  if (document.body && typeof MutationObserver === 'function') {
    new MutationObserver(changed).observe(document.body, { attributes: true, attributeFilter: ['style'] });
  }
  apply();
}

// three's compileAsync keeps one pre-compilation state per renderer across its waits: a second
// one started meanwhile (a hidden composition's shaders made ready while a warm-up compiles)
// clears it under the first, which then fails ("Cannot destructure property
// 'useFrameBufferTarget' of 'this._precompilationState' as it is null"). The renderer's
// compilations therefore run one after another, each with the render target, outputs and
// context it was asked with.
const serialisedRenderers = new WeakSet();

export function serialiseCompiles(renderer) {
  if (serialisedRenderers.has(renderer) || typeof renderer.compileAsync !== 'function') return;
  serialisedRenderers.add(renderer);
  const compile = renderer.compileAsync.bind(renderer);
  let queue = Promise.resolve();
  renderer.compileAsync = function (...args) {
    const asked = { target: renderer.getRenderTarget(), mrt: renderer.getMRT(), context: renderer.contextNode };
    const run = queue.then(() => {
      const current = { target: renderer.getRenderTarget(), mrt: renderer.getMRT(), context: renderer.contextNode };
      renderer.setRenderTarget(asked.target);
      renderer.setMRT(asked.mrt);
      renderer.contextNode = asked.context;
      try {
        return compile(...args);
      } finally {
        renderer.setRenderTarget(current.target);
        renderer.setMRT(current.mrt);
        renderer.contextNode = current.context;
      }
    });
    queue = run.catch(() => {});
    return run;
  };
}
