// Post-processing and scene backgrounds of the preview page, and the scene handles through
// which the runtime renders and the engine captures every composition. Loaded by the page as
// a module script before the elements module, which registers each scene here.
//
// The work is shared out: the pure rules, the effect chain, backgrounds, captures, the shared
// canvas and the flat-screen materials each have a module; the rules are exported from here too
// so that they can be exercised outside the page.
import * as callout from './plinkwave-callout.js';
import './plinkwave-screen.js';
import {
  SUPERSAMPLE_LIMIT, SUPERSAMPLE_MAX, DITHER_AMPLITUDE, mergeEffectSettings, chainKey, supersampleFactor,
  pixelScaledValues,
} from './plinkwave-postfx-rules.js';
import {
  quoted, drawnTime, nextFrame, canvasSize, compositionNode, isShown, presentCanvas, followShownSize, serialiseCompiles,
  stopLoopWhenIdle, drawCanvasSoon, drawCanvasNow, gpuFinished,
} from './plinkwave-canvas.js';
import { applyBackground, prepareBackground, forgetBackground } from './plinkwave-backgrounds.js';
import {
  chainFor, bindChain, freshFrameFor, sizeScenePass, settleBlurs, leaveChains, releaseIdleChains,
} from './plinkwave-effect-chain.js';
import {
  capturedUse, captureTargets, reducedTarget, averagingOfChain, whileCapturing, readBackCopyMs, markShownDraw,
  shownPictureOut, readTarget, atCaptureSize,
} from './plinkwave-capture.js';
import { makeRoundedScreenMaterial, makeDropShadowMaterial } from './plinkwave-materials.js';

export * from './plinkwave-postfx-rules.js';
export { CAPTURE_RELEASE_MS } from './plinkwave-capture.js';

// Where a page's load time goes: the benchmarks read these marks.
if (typeof performance !== 'undefined' && performance.mark) performance.mark('pw-modules-evaluated');

const PREFIX = '[Plinkwave PostFX]';

// The compositions registered on the page, by id.
const pipelines = {};

async function registerScene(id, options) {
  const renderer = options.renderer;
  const scene = options.scene;
  const camera = options.camera;
  const objects = options.objects || {};
  const beforeRender = typeof options.beforeRender === 'function' ? options.beforeRender : null;
  const beforeCapture = typeof options.beforeCapture === 'function' ? options.beforeCapture : null;
  const { w, h } = canvasSize(renderer);

  const backgrounds = window.__sceneBackgrounds || {};
  let bgReady = applyBackground(id, scene, backgrounds[id], h > 0 ? w / h : 0, renderer);

  const configs = window.__postFXConfigs || {};
  const merged = mergeEffectSettings(configs[id]);

  const S = supersampleFactor(w, h);
  if (S < SUPERSAMPLE_MAX) {
    console.warn(PREFIX + ' ' + id + ': export supersampling clamped to ' + S + '× — canvas ' + w + '×' + h +
      ' exceeds the ' + SUPERSAMPLE_LIMIT + 'px limit at ' + SUPERSAMPLE_MAX + '×.');
  }
  const targetSet = captureTargets(renderer, w, h, S);
  const { capture: captureTarget, raw: rawTarget } = targetSet;
  followShownSize(renderer);
  serialiseCompiles(renderer);
  stopLoopWhenIdle(renderer);

  // The composition's effect chain for that use, ready to draw at that pixel ratio, with the
  // sizes in canvas pixels scaled to it.
  function boundChain(use, pixelRatio) {
    const chain = record.chains[use] || chainFor(record, use);
    const live = bindChain(chain, record);
    const scaled = pixelScaledValues(live.dof.bokehScale.value, DITHER_AMPLITUDE, pixelRatio);
    live.dof.bokehScale.value = scaled.bokehScale;
    live.dither.amplitude.value = scaled.ditherAmplitude;
    freshFrameFor(chain, record);
    sizeScenePass(chain, renderer);
    settleBlurs(chain);
    return chain;
  }

  // One pass of the composition's effect chain for that use at that pixel ratio.
  function drawScaled(use, pixelRatio) {
    boundChain(use, pixelRatio).pipeline.render();
  }

  function syncCallout() {
    if (typeof callout.syncCalloutRig === 'function') callout.syncCalloutRig(id, objects);
  }

  // The GL read-back hands rows over bottom first; the engine turns them upright.
  function readsBottomUp() {
    return !!(renderer.backend && renderer.backend.isWebGLBackend === true);
  }

  async function prepareCapture() {
    await bgReady;
    if (beforeCapture) await beforeCapture();
    if (beforeRender) beforeRender();
  }

  // The shared renderer set up for this composition drawing the canvas.
  function prepareForCanvas() {
    if (beforeRender) beforeRender();
    syncCallout();
    prepareBackground(id, renderer);
    renderer.setRenderTarget(null);
    renderer.setMRT(null);
  }

  let drawnForView = false;
  const handle = {
    objects,
    scene,
    camera,
    renderer,
    render() {
      if (window.__captureMode === true || handle.__disposed) return;
      if (!presentCanvas(id, renderer)) {
        prepareForCanvas();
        // Hidden behind the shown composition: only its scene's shaders are made ready, in
        // the background; drawing it would queue seconds of software GL work for nothing.
        // Not while the page is first built: making them (their node graphs turned into
        // programs, on this thread) held the page's readiness back by most of a second per
        // hidden scene, and the elements module prepares each hidden scene once it is ready.
        if (window.__pwElementsReady === true) {
          const chain = record.chains.shown || chainFor(record, 'shown');
          bindChain(chain, record);
          chain.nodes.pass.compileAsync(renderer).catch(() => {});
        }
        return;
      }
      // The scene stands at once as it will be drawn (its camera placed), for whoever reads it
      // before the draw comes.
      if (beforeRender) beforeRender();
      drawCanvasSoon(renderer, () => {
        // Another composition may have taken the canvas over since, or a capture begun.
        const holder = compositionNode(id);
        if (window.__captureMode === true || handle.__disposed || (holder && renderer.domElement.parentNode !== holder)) return;
        prepareForCanvas();
        drawScaled('shown', renderer.getPixelRatio());
        markShownDraw(renderer);
        drawnForView = true;
      });
    },
    // Whether the canvas holds this composition's picture, drawn since the composition was built
    // (a draw asked for is made first).
    __showsItsPicture() {
      drawCanvasNow(renderer);
      return drawnForView && !!renderer.domElement && renderer.domElement.parentNode === compositionNode(id);
    },
    // The renders and the read-back's copy are queued before the first wait, and the
    // renderer's state is restored right after, so another scene drawing with the same
    // renderer while the bytes travel never sees the capture's settings.
    // `{ reduce: true }` asks for the picture at the canvas size (averaged on the GPU);
    // otherwise it comes at the supersampled size.
    async readPixels(options) {
      if (handle.__disposed) return null;
      const reduce = S > 1 && !!(options && options.reduce === true);
      // What the scene shows once prepared decides the chain; a chain that is not ready yet is
      // waited for and the scene prepared again.
      let use;
      for (;;) {
        await prepareCapture();
        use = capturedUse(scene, id);
        const chain = record.chains[use] || chainFor(record, use);
        if (chain.ready || handle.__disposed) break;
        await chain.whenReady;
      }
      if (handle.__disposed) return null;
      syncCallout();
      const sceneTime = drawnTime(id);
      // A capture draws at the project's size times S, whatever size the canvas is shown at,
      // and leaves the canvas alone (see atCaptureSize).
      let reading;
      try {
        reading = atCaptureSize(renderer, w, h, S, () => {
          prepareBackground(id, renderer);
          renderer.setMRT(null);
          const averaging = reduce ? averagingOfChain(record.chains[use] || chainFor(record, use), S) : null;
          if (averaging) {
            // The chain's picture goes straight into the averaging (see averagingOfChain).
            const reduced = reducedTarget(renderer, targetSet, w, h, S);
            renderer.setRenderTarget(reduced.target);
            boundChain(use, S);
            averaging.render();
            return readTarget(renderer, reduced.target, w, h);
          }
          renderer.setRenderTarget(captureTarget);
          // Once: a second pass gave the same pixels with every effect, and doubled the cost.
          drawScaled(use, S);
          if (!reduce) return readTarget(renderer, captureTarget, w * S, h * S);
          const reduced = reducedTarget(renderer, targetSet, w, h, S);
          renderer.setRenderTarget(reduced.target);
          reduced.averaging.render();
          return readTarget(renderer, reduced.target, w, h);
        });
      } finally {
        renderer.setRenderTarget(null);
      }
      const pixels = await reading;
      const side = reduce ? 1 : S;
      return { pixels, srcWidth: w * side, srcHeight: h * side, outWidth: w, outHeight: h, bottomUp: readsBottomUp(),
        readBackMs: readBackCopyMs.get(pixels), sceneTime };
    },
    async readPixelsRaw() {
      if (handle.__disposed) return null;
      await prepareCapture();
      syncCallout();
      const sceneTime = drawnTime(id);
      let reading;
      try {
        prepareBackground(id, renderer);
        renderer.setRenderTarget(rawTarget);
        renderer.setMRT(null);
        renderer.render(scene, camera);
        renderer.render(scene, camera);
        reading = readTarget(renderer, rawTarget, w, h);
      } finally {
        renderer.setRenderTarget(null);
      }
      const pixels = await reading;
      return { pixels, srcWidth: w, srcHeight: h, outWidth: w, outHeight: h, bottomUp: readsBottomUp(),
        readBackMs: readBackCopyMs.get(pixels), sceneTime };
    },
    // Draws a hidden composition once off-screen and waits for the GPU: everything its first
    // visit would build (effect graphs, targets, textures) is then ready. The elements module
    // runs this for one scene after another once the page is ready.
    async __prepare() {
      await shownPictureOut(renderer);
      if (window.__captureMode === true || handle.__disposed || isShown(compositionNode(id))) return;
      if (beforeRender) beforeRender();
      syncCallout();
      prepareBackground(id, renderer);
      renderer.setRenderTarget(rawTarget);
      renderer.setMRT(null);
      try {
        drawScaled('shown', renderer.getPixelRatio());
      } finally {
        renderer.setRenderTarget(null);
      }
      await gpuFinished(renderer);
    },
    // Resolves once every picture drawn for the canvas so far is on screen.
    __shownPictureOut() {
      return shownPictureOut(renderer);
    },
    __setBgReady(promise) {
      bgReady = Promise.resolve(promise);
    },
  };

  const record = {
    id,
    renderer,
    scene,
    camera,
    objects,
    handle,
    merged,
    key: chainKey(merged),
    chains: {},
  };
  const readNow = handle.readPixels;
  handle.readPixels = (options) => whileCapturing(renderer, () => readNow(options));
  pipelines[id] = record;
  if (!window.__plinkwaveScenes) window.__plinkwaveScenes = {};
  window.__plinkwaveScenes[id] = handle;
  console.log(PREFIX + ' pipeline created for ' + quoted(id) + ':', JSON.stringify(merged));
  return handle;
}

// The GPU resources an object tree draws with: its geometries, materials and their textures.
function resourcesOf(root, into) {
  if (!root || typeof root.traverse !== 'function') return into;
  root.traverse((node) => {
    if (node.geometry) into.add(node.geometry);
    const materials = Array.isArray(node.material) ? node.material : node.material ? [node.material] : [];
    for (const material of materials) {
      into.add(material);
      for (const value of Object.values(material)) {
        if (value && value.isTexture) into.add(value);
      }
    }
  });
  return into;
}

// A composition leaves the page: its background and the resources only its scene draws with are
// released, its handle stops drawing and capturing, and it leaves its effect chains (released by
// releaseIdleChains once no composition draws with them). Resources another scene still uses
// (the callout placeholder, a shared material) stay.
function disposeScene(id) {
  const record = pipelines[id];
  const handle = (window.__plinkwaveScenes || {})[id] || (record && record.handle);
  if (window.__plinkwaveScenes) delete window.__plinkwaveScenes[id];
  delete pipelines[id];
  forgetBackground(id);
  if (handle) handle.__disposed = true;
  const scene = (record && record.scene) || (handle && handle.scene);
  if (!scene) return;
  const kept = new Set();
  for (const other of Object.values(window.__plinkwaveScenes || {})) resourcesOf(other.scene, kept);
  const shared = window.__pwCalloutShared && window.__pwCalloutShared.placeholder;
  if (shared) kept.add(shared);
  for (const resource of resourcesOf(scene, new Set())) {
    if (kept.has(resource) || typeof resource.dispose !== 'function') continue;
    try {
      resource.dispose();
    } catch (e) {
      // A resource the renderer never used has nothing to release.
    }
  }
  scene.clear();
  if (record) leaveChains(record);
}

// An edit's picture goes before the page's background work (see plinkwave-preparation.js).
function noteEdit() {
  if (typeof window.__pwNoteEdit === 'function') window.__pwNoteEdit();
}

function updatePostFXConfig(id, effect, partial) {
  noteEdit();
  if (!window.__postFXConfigs) window.__postFXConfigs = {};
  if (!window.__postFXConfigs[id]) window.__postFXConfigs[id] = {};
  const configs = window.__postFXConfigs[id];
  configs[effect] = Object.assign({}, configs[effect], partial);
  const record = pipelines[id];
  if (!record) return;
  const merged = mergeEffectSettings(configs);
  const key = chainKey(merged);
  record.merged = merged;
  if (key !== record.key) {
    try {
      leaveChains(record);
      record.key = key;
      chainFor(record, 'shown');
      releaseIdleChains();
      console.log(PREFIX + ' rebuilt ' + quoted(id) + ' (structure changed)');
    } catch (e) {
      console.error(PREFIX + ' rebuild failed:', e);
      return;
    }
    nextFrame(() => {
      record.handle.render();
      nextFrame(() => record.handle.render());
    });
    return;
  }
  nextFrame(() => record.handle.render());
}

function setSceneBackground(id, description) {
  noteEdit();
  if (!window.__sceneBackgrounds) window.__sceneBackgrounds = {};
  if (description === null || description === undefined) delete window.__sceneBackgrounds[id];
  else window.__sceneBackgrounds[id] = description;
  const record = pipelines[id];
  if (!record) return;
  const { w, h } = canvasSize(record.renderer);
  const ready = applyBackground(id, record.scene, description, h > 0 ? w / h : 0, record.renderer);
  record.handle.__setBgReady(ready);
  const renderIfCurrent = () => {
    if (pipelines[id] !== record) return;
    try {
      record.handle.render();
    } catch (e) {
      // A late render after a reload of the scene is harmless to drop.
    }
  };
  // One draw for what the scene shows now (a colour, or a picture's matte while the picture
  // loads); one more once a picture has loaded. The asks of a colour, whose `ready` has settled,
  // come before the page's next frame and draw once.
  renderIfCurrent();
  Promise.resolve(ready).then(renderIfCurrent, renderIfCurrent);
}

if (typeof window !== 'undefined') {
  if (!window.__mediaTimeMaps) window.__mediaTimeMaps = {};
  window.__registerScene = registerScene;
  window.__updatePostFXConfig = updatePostFXConfig;
  window.__setSceneBackground = setSceneBackground;
  window.__pwDisposeScene = disposeScene;
  window.__pwReleaseIdleEffects = releaseIdleChains;
  window.__makeRoundedScreenMaterial = makeRoundedScreenMaterial;
  window.__makeDropShadowMaterial = makeDropShadowMaterial;
}
