// The renderer the compositions share and its canvas: where the canvas sits, the size it draws
// at, the composition it shows, and the renderer's compilations one after another. With the
// small page-side helpers the other post-processing modules use.
import * as THREE from 'three/webgpu';
import { positionGeometry, vec4 } from 'three/tsl';
import { shownPixelRatio, magnificationOf } from './plinkwave-postfx-rules.js';

// Three's full-screen passes (its quad mesh: render pipelines, copies, our blur and anti-aliasing
// passes) place their one triangle by the vertex index alone and read no vertex attribute. On
// desktop GL the web engine then emulates vertex attribute 0 with a fresh buffer on every such
// draw, and logs a performance warning each time. The quad's geometry holds the same triangle,
// so the passes read its positions instead and attribute 0 is an array they use.
export const fullScreenVertex = vec4(positionGeometry.xy, 0, 1);

export function drawQuadFromItsPositions(QuadMesh) {
  QuadMesh.prototype.render = function render(renderer) {
    const previous = this.material.vertexNode;
    this.material.vertexNode = fullScreenVertex;
    try {
      renderer.render(this, this.camera);
    } finally {
      this.material.vertexNode = previous;
    }
  };
}

drawQuadFromItsPositions(THREE.QuadMesh);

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
// on screen stays the shown scene's. Once the page is ready its seeks say which composition
// shows, and one that does not show never draws the canvas: when no composition shows (the
// playhead sent past the page's end before a scene added there is built), every timeline
// applied meanwhile took the canvas over in turn and queued a full draw nobody could see.
// True when the render goes to the canvas.
export function presentCanvas(id, renderer) {
  const canvas = renderer.domElement;
  const container = compositionNode(id);
  if (!canvas || !container) return true;
  if (window.__pwElementsReady === true && !isShown(container)) return false;
  if (canvas.parentNode === container) return true;
  if (isShown(canvas.parentNode) && !isShown(container)) return false;
  container.insertBefore(canvas, container.firstChild);
  return true;
}

// Resolves once the GPU has passed `sync`, looked at without holding the page's thread.
export function fencePassed(gl, sync) {
  return new Promise((resolve, reject) => {
    const test = () => {
      const state = gl.clientWaitSync(sync, 0, 0);
      if (state === gl.TIMEOUT_EXPIRED) {
        setTimeout(test, 1);
        return;
      }
      gl.deleteSync(sync);
      if (state === gl.WAIT_FAILED) reject(new Error('waiting for the GPU failed'));
      else resolve();
    };
    test();
  });
}

// Resolves once the GPU has done the work queued so far (at once off the WebGL2 backend).
export function gpuFinished(renderer) {
  const backend = renderer.backend;
  const gl = backend && backend.isWebGLBackend ? backend.gl : null;
  if (!gl) return Promise.resolve();
  const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  return fencePassed(gl, sync);
}

// One draw for the asks that come together. Each ask replaces the drawing the one before it
// asked for; the asks made before the scheduled turn comes draw once, with the last drawing.
// `schedule(fn)` runs fn at that turn.
export class CoalescedDraw {
  constructor(schedule) {
    this.schedule = schedule;
    this.pending = null;
    this.waiting = [];
  }

  ask(draw) {
    const scheduled = this.pending !== null;
    this.pending = draw;
    if (!scheduled) this.schedule(() => this.now());
  }

  // Draws what was asked for at once (nothing when nothing was).
  now() {
    const draw = this.pending;
    const waiting = this.waiting;
    this.pending = null;
    this.waiting = [];
    try {
      if (draw) draw();
    } finally {
      for (const resolve of waiting) resolve();
    }
  }

  // Settles once what was asked for so far has been drawn, at its turn or at once.
  drawn() {
    if (this.pending === null) return Promise.resolve();
    return new Promise((resolve) => this.waiting.push(resolve));
  }
}

// When the asked-for draws of a canvas go: at most one draw on the GPU at a time. A turn comes at
// the first frame of the page after the GPU has done the last draw (`drew(work)` hands each draw's
// work over: a promise that settles once the GPU has done it). When the turn had to wait, it comes
// one frame later: the frame after the GPU caught up carries what else changed on the page
// meanwhile (a restyled text), which would otherwise wait behind the next draw too. A draw made
// meanwhile (for someone waiting for the picture) is waited for as well. `frame(fn)` runs fn at
// the page's next frame.
export class GpuPacedTurns {
  constructor(frame) {
    this.frame = frame;
    this.work = Promise.resolve();
    this.idle = true;
  }

  drew(work) {
    const settled = Promise.resolve(work).catch(() => {});
    this.work = settled;
    this.idle = false;
    settled.then(() => {
      if (this.work === settled) this.idle = true;
    });
  }

  turn(fn) {
    const busy = this.work;
    const go = (frames) => this.frame(() => {
      if (this.work !== busy) this.turn(fn);
      else if (frames > 1) go(frames - 1);
      else fn();
    });
    const frames = this.idle ? 1 : 2;
    busy.then(() => go(frames));
  }
}

// The page's next frame; at once, at the end of the task, when the page paints no frames (hidden).
// A page that is shown but gets no frames for a while (its window covered or minimised) goes on
// after FRAME_WAIT_LIMIT_MS: whoever waits for a draw (an export's warm-up) is never held forever.
export const FRAME_WAIT_LIMIT_MS = 250;

export function atNextFrame(fn) {
  const paints = typeof requestAnimationFrame === 'function' && !(typeof document !== 'undefined' && document.hidden);
  if (!paints) {
    queueMicrotask(fn);
    return;
  }
  let ran = false;
  const once = () => {
    if (ran) return;
    ran = true;
    clearTimeout(late);
    fn();
  };
  const late = setTimeout(once, FRAME_WAIT_LIMIT_MS);
  requestAnimationFrame(once);
}

// A draw of the canvas is a full pass of the effect chain, most of a second of software GL on a
// busy machine, and whatever the page shows next (an edited text, another draw) reaches the
// screen only once the GPU has done it. The asks for a draw (a timeline's update callback and the
// seek's own render, a timeline script's forced render and its explicit one, the engine's next
// call applying the same timeline again, a repaint once a new chain's lookups have loaded) would
// each queue such a pass, all but the last replaced before anyone saw them: they draw once, with
// the last drawing asked for, paced by the GPU (see GpuPacedTurns).
const canvasDraws = new WeakMap();

function canvasDrawOf(renderer) {
  let state = canvasDraws.get(renderer);
  if (!state) {
    const turns = new GpuPacedTurns(atNextFrame);
    const draws = new CoalescedDraw((fn) => turns.turn(() => {
      try {
        fn();
      } catch (e) {
        console.error('[Plinkwave Canvas] drawing the canvas failed: ' + ((e && e.message) || e));
      }
    }));
    state = { turns, draws };
    canvasDraws.set(renderer, state);
  }
  return state;
}

export function drawCanvasSoon(renderer, draw) {
  const { turns, draws } = canvasDrawOf(renderer);
  draws.ask(() => {
    draw();
    turns.drew(gpuFinished(renderer));
  });
}

// Whoever needs the canvas's picture drawn before going on has it drawn at once.
export function drawCanvasNow(renderer) {
  const state = canvasDraws.get(renderer);
  if (state) state.draws.now();
}

// Settles once the draw asked for so far has been made at its turn: whoever waits for the
// picture to be out waits for it without drawing ahead of the GPU's pace.
export function canvasDrawn(renderer) {
  const state = canvasDraws.get(renderer);
  return state ? state.draws.drawn() : Promise.resolve();
}

// A canvas resized (the view's zoom or size changed) is cleared, and a new effect chain's
// lookups arrive after its first draw: the composition on screen draws again on the next frame.
export function repaintShown(renderer) {
  if (window.__captureMode === true) return;
  const holder = renderer.domElement && renderer.domElement.parentNode;
  if (!isShown(holder)) return;
  const handle = (window.__plinkwaveScenes || {})[holder.getAttribute('data-composition-id')];
  // Drawn within that frame: a draw asked from a frame's callback would wait for the frame
  // after, and the cleared canvas would show meanwhile.
  nextFrame(() => {
    try {
      if (handle && typeof handle.render === 'function') handle.render();
      drawCanvasNow(renderer);
    } catch (e) {
      // A repaint that fails leaves the canvas as it was.
    }
  });
}

// three's renderer runs an animation loop from its first draw on: a step at every frame of the
// page, for ever, which keeps the page and the view's compositor making frames at the display's
// rate while nothing on the page changes. The loop stops once it has gone this many frames
// without a draw; the renderer's next draw starts it again, with a step first (the renderer's
// frame moves on, as the loop would have moved it meanwhile).
export const IDLE_LOOP_FRAMES = 60;

const pausedLoops = new WeakSet();

export function stopLoopWhenIdle(renderer) {
  if (pausedLoops.has(renderer)) return;
  const animation = renderer._animation;
  if (!animation || typeof animation.getContext !== 'function' || typeof animation.setContext !== 'function') return;
  const page = animation.getContext();
  if (!page || typeof page.requestAnimationFrame !== 'function') return;
  pausedLoops.add(renderer);
  let quiet = 0;
  animation.setContext({
    // A step asking for no next frame ends the loop: three starts it again at the next draw.
    requestAnimationFrame(step) {
      quiet += 1;
      return quiet > IDLE_LOOP_FRAMES ? null : page.requestAnimationFrame(step);
    },
    cancelAnimationFrame(id) {
      if (id !== null && id !== undefined) page.cancelAnimationFrame(id);
    },
  });
  const render = renderer.render;
  renderer.render = function (...args) {
    quiet = 0;
    return render.apply(this, args);
  };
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
