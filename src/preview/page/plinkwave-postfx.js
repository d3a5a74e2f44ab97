// Post-processing and scene backgrounds of the preview page, and the scene handles through
// which the runtime renders and the engine captures every composition. Loaded by the page as
// a module script before the elements module, which registers each scene here.
//
// The pure rules (settings merge, structure key, sample counts, supersampling, background
// kinds and picture fits) are exported so that they can be exercised outside the page.
import * as THREE from 'three/webgpu';
import {
  Fn, If, Discard, float, vec2, vec3, vec4, uniform, uv, pass, mrt, output, velocity, normalView,
  screenUV, screenCoordinate, floor, hash, mix, smoothstep, cos, sin, dot, length, abs, max, min,
  fwidth, texture, textureLoad, ivec2, renderOutput, convertToTexture, mx_fractal_noise_float,
} from 'three/tsl';
import { bloom } from 'three/addons/tsl/display/BloomNode.js';
import { dof } from 'three/addons/tsl/display/DepthOfFieldNode.js';
import { motionBlur } from 'three/addons/tsl/display/MotionBlur.js';
import { smaa } from 'three/addons/tsl/display/SMAANode.js';
import { ao } from 'three/addons/tsl/display/GTAONode.js';
import { anamorphic } from 'three/addons/tsl/display/AnamorphicNode.js';
import * as callout from './plinkwave-callout.js';
import './plinkwave-screen.js';

// Where a page's load time goes: the benchmarks read these marks.
if (typeof performance !== 'undefined' && performance.mark) performance.mark('pw-modules-evaluated');

const PREFIX = '[Plinkwave PostFX]';
const BG_PREFIX = '[Plinkwave Background]';

// ---- Pure rules -----------------------------------------------------------------------------

export const EFFECT_ORDER = ['bloom', 'dof', 'motionBlur', 'smaa', 'gtao', 'anamorphic'];

export const EFFECT_DEFAULTS = Object.freeze({
  bloom: Object.freeze({ enabled: false, strength: 0.5, radius: 0.4, threshold: 0.85 }),
  dof: Object.freeze({ enabled: false, focusDistance: 0.35, focalLength: 0.15, bokehScale: 1 }),
  motionBlur: Object.freeze({ enabled: false, intensity: 2, velocityClamp: 0.03, samples: 32 }),
  smaa: Object.freeze({ enabled: true }),
  gtao: Object.freeze({ enabled: false, radius: 0.25, thickness: 1, scale: 1 }),
  anamorphic: Object.freeze({ enabled: false, threshold: 0.9, scale: 3, samples: 32 }),
});

export const SUPERSAMPLE_LIMIT = 8192;
export const SUPERSAMPLE_MAX = 2;
export const DITHER_AMPLITUDE = 0.5 / 255;

// The six effects of a composition: each the defaults overlaid by the scene's own values.
export function mergeEffectSettings(config) {
  const merged = {};
  for (const name of EFFECT_ORDER) {
    const own = config && typeof config[name] === 'object' && config[name] !== null ? config[name] : {};
    merged[name] = Object.assign({}, EFFECT_DEFAULTS[name], own);
  }
  return merged;
}

// The names of the enabled effects in their fixed order: what shapes the effect graph.
export function enabledKey(merged) {
  return EFFECT_ORDER.filter((name) => merged[name] && merged[name].enabled === true).join(',');
}

// What an effect graph is built from: the enabled effects and the sample counts compiled into
// their shaders. Compositions with the same key draw with one graph.
export function chainKey(merged) {
  const parts = [enabledKey(merged)];
  if (merged.motionBlur && merged.motionBlur.enabled === true) parts.push('motionBlur:' + motionBlurSamples(merged.motionBlur.samples));
  if (merged.anamorphic && merged.anamorphic.enabled === true) parts.push('anamorphic:' + anamorphicSamples(merged.anamorphic.samples));
  return parts.join('|');
}

function sampleCount(samples, fallback) {
  const n = Math.round(Number(samples));
  return Number.isFinite(n) && n !== 0 ? n : fallback;
}

export function motionBlurSamples(samples) {
  return sampleCount(samples, 16);
}

export function anamorphicSamples(samples) {
  return sampleCount(samples, 32);
}

export function supersampleFactor(width, height) {
  const longest = Math.max(width, height);
  return Math.max(1, Math.min(SUPERSAMPLE_MAX, Math.floor(SUPERSAMPLE_LIMIT / longest)));
}

// The editing preview shows the page scaled into its window (the view's zoom, which the page
// sees as its device pixel ratio). The canvas then draws at the size it is shown at instead of
// the project's: a fraction of the software GL work, for the same picture on screen. The ratio
// rounds up to a step, so a window resized a little keeps its targets, and up once more when
// the canvas's whole pixels would fall short of the view's; at 1 or above (a view at full
// size, or larger) it stays 1, the project's size. Captures keep their own sizes.
export const SHOWN_RATIO_STEPS = 8;

export function shownPixelRatio(devicePixelRatio, width, height) {
  const ratio = Number(devicePixelRatio);
  const w = Number(width);
  const h = Number(height);
  if (!Number.isFinite(ratio) || ratio <= 0 || !(w > 0) || !(h > 0)) return 1;
  const short = (step, side) => Math.floor((side * step) / SHOWN_RATIO_STEPS) < Math.ceil(side * ratio - 1e-9);
  let step = Math.ceil(ratio * SHOWN_RATIO_STEPS - 1e-9);
  while (step < SHOWN_RATIO_STEPS && (short(step, w) || short(step, h))) step += 1;
  return Math.min(1, step / SHOWN_RATIO_STEPS);
}

// The magnification of a pinch over the preview, from the page body's transform text
// ("scale(2.5)"); 1 when the body is not scaled.
export function magnificationOf(transform) {
  const match = /scale\(\s*([0-9.eE+-]+)/.exec(String(transform || ''));
  const scale = match ? Number(match[1]) : 1;
  return Number.isFinite(scale) && scale > 0 ? scale : 1;
}

// Sizes in canvas pixels (the depth-of-field bokeh, the grain's amplitude) scale with the
// pixel ratio a frame draws at, so that a frame drawn smaller or supersampled looks the same
// once it is shown at the project's size.
export function pixelScaledValues(bokehScale, ditherAmplitude, pixelRatio) {
  return { bokehScale: bokehScale * pixelRatio, ditherAmplitude: ditherAmplitude * pixelRatio };
}

// The depth-of-field focus follows the camera rig's distance multiplier.
export function focusMultiplier(objects) {
  const rig = objects ? objects['pw-camera'] : undefined;
  return rig && rig.distance > 0 ? rig.distance : 1;
}

// "none", "dynamic", "color" or "image"; a picture wins over a dynamic gradient.
export function backgroundKind(description) {
  const d = description || {};
  if (d.image) return 'image';
  if (d.dynamic) return 'dynamic';
  if (d.color) return 'color';
  return 'none';
}

// Scale of the screen coordinates about the centre that fits a picture to the canvas.
export function fitScale(fit, imageW, imageH, canvasAspect) {
  if (fit === 'stretch' || !imageW || !imageH || !canvasAspect) return [1, 1];
  const a = imageW / imageH;
  const c = canvasAspect;
  if (a > c) return fit === 'contain' ? [1, a / c] : [c / a, 1];
  return fit === 'contain' ? [c / a, 1] : [1, a / c];
}

function orDefault(value, fallback) {
  return value === undefined || value === null ? fallback : value;
}

// The dynamic gradient's uniform values for a description on a canvas of that aspect.
export function dynamicValues(description, canvasAspect) {
  const d = description || {};
  const dyn = d.dynamic || {};
  const aspect = Number(canvasAspect);
  return {
    colorA: d.color || '#000000',
    colorB: dyn.color2 || '#000000',
    noise: orDefault(dyn.noise, 0.4),
    speed: orDefault(dyn.speed, 1),
    waveScale: orDefault(dyn.waveScale, 1),
    waveAngle: orDefault(dyn.waveAngle, 0),
    phase: [dyn.phaseX || 0, dyn.phaseY || 0],
    aspect: Number.isFinite(aspect) && aspect !== 0 ? aspect : 1,
  };
}

// Shadow layer values as the drop shadow material uses them.
export function shadowLayerValues(layer) {
  const l = layer || {};
  const opacity = l.opacity === undefined || l.opacity === null ? 1 : Math.min(1, Math.max(0, l.opacity));
  return { sigma: Math.max(l.sigma || 0, 1e-5), opacity, offsetX: l.offsetX || 0, offsetY: l.offsetY || 0 };
}

export function roundedRadiusFraction(radius) {
  return Math.min(Math.max(radius || 0, 0), 0.5);
}

// ---- Page side ------------------------------------------------------------------------------

const pipelines = {};
const backgroundStates = {};
// One gradient graph per renderer: every dynamic background drawn with it shares one shader
// program (a graph built per composition compiles, from the second one on, to a differently
// ordered shader that links again, seconds in software GL). Each composition's values go
// into the shared uniforms right before it draws.
const dynamicBackgrounds = new WeakMap();
const dynamicValuesById = {};
const colorBackgrounds = {};

function quoted(id) {
  return '"' + id + '"';
}

function timelineTime(id) {
  const timeline = window.__timelines ? window.__timelines[id] : undefined;
  return timeline && typeof timeline.time === 'function' ? Number(timeline.time()) || 0 : 0;
}

// The time of the composition's timeline as a frame is drawn, for the engine to check against
// the time it sought; null when the composition has no timeline to say it.
function drawnTime(id) {
  const timeline = window.__timelines ? window.__timelines[id] : undefined;
  if (!timeline || typeof timeline.time !== 'function') return null;
  const t = Number(timeline.time());
  return Number.isFinite(t) ? t : null;
}

function nextFrame(fn) {
  requestAnimationFrame(fn);
}

// ---- Effect chain ---------------------------------------------------------------------------

function makeLiveValues(merged) {
  return {
    bloom: { strength: uniform(merged.bloom.strength), radius: uniform(merged.bloom.radius), threshold: uniform(merged.bloom.threshold) },
    dof: {
      focusDistance: uniform(merged.dof.focusDistance),
      focalLength: uniform(merged.dof.focalLength),
      bokehScale: uniform(merged.dof.bokehScale),
      baseFocusDistance: merged.dof.focusDistance,
    },
    motionBlur: { intensity: uniform(merged.motionBlur.intensity), velocityClamp: uniform(merged.motionBlur.velocityClamp) },
    gtao: { radius: uniform(merged.gtao.radius), thickness: uniform(merged.gtao.thickness), scale: uniform(merged.gtao.scale) },
    anamorphic: { threshold: uniform(merged.anamorphic.threshold), scale: uniform(merged.anamorphic.scale) },
    dither: { amplitude: uniform(DITHER_AMPLITUDE) },
  };
}

function copyLiveValues(live, merged) {
  for (const group of ['bloom', 'dof', 'motionBlur', 'gtao', 'anamorphic']) {
    for (const name of Object.keys(live[group])) {
      if (name === 'baseFocusDistance') continue;
      const value = Number(merged[group][name]);
      if (Number.isFinite(value)) live[group][name].value = value;
    }
  }
  live.dof.baseFocusDistance = Number(merged.dof.focusDistance) || 0;
}

// The scene pass's outputs. Velocity and normals are written only while an effect reads them:
// each extra output is a full-size half-float target, which software GL pays for on every frame.
function scenePassNodes(scenePass) {
  return {
    pass: scenePass,
    color: scenePass.getTextureNode('output'),
    depth: scenePass.getTextureNode('depth'),
    viewZ: scenePass.getViewZNode(),
    get normal() { return scenePass.getTextureNode('normal'); },
    get velocity() { return scenePass.getTextureNode('velocity'); },
  };
}

function sceneOutputs(merged) {
  const outputs = { output };
  if (merged.motionBlur.enabled) outputs.velocity = velocity;
  if (merged.gtao.enabled) outputs.normal = normalView;
  return mrt(outputs);
}

// An effect samples its input from a texture; an input that is not one yet is drawn into a
// full-screen target first. That draw is a single quad, so the target needs no depth buffer:
// three gives every render target one unless told otherwise, a full-size depth texture that
// software GL allocates and clears on the first frame for nothing.
function effectInput(node) {
  return convertToTexture(node, null, null, { depthBuffer: false });
}

// The effect graph of one key. Every node that holds render targets of its own goes into `owned`,
// so that the graph's GPU memory can be given back when no composition draws with it.
function buildChain(nodes, camera, renderer, merged, live, owned) {
  const own = (node) => {
    owned.push(node);
    return node;
  };
  const input = (node) => own(effectInput(node));
  nodes.pass.setMRT(sceneOutputs(merged));
  let color = nodes.color;
  if (merged.motionBlur.enabled) {
    const clampNode = live.motionBlur.velocityClamp;
    const blurVelocity = nodes.velocity.xy.mul(live.motionBlur.intensity.mul(0.5)).clamp(clampNode.negate(), clampNode);
    color = input(motionBlur(input(color), blurVelocity, motionBlurSamples(merged.motionBlur.samples)));
  }
  if (merged.dof.enabled) {
    color = own(dof(input(color), nodes.viewZ, live.dof.focusDistance, live.dof.focalLength, live.dof.bokehScale));
  }
  if (merged.gtao.enabled) {
    const occlusion = own(ao(nodes.depth, nodes.normal, camera));
    occlusion.radius = live.gtao.radius;
    occlusion.thickness = live.gtao.thickness;
    occlusion.scale = live.gtao.scale;
    color = vec4(color.rgb.mul(occlusion.getTextureNode().r), color.a);
  }
  if (merged.bloom.enabled) {
    color = color.add(own(bloom(color, live.bloom.strength, live.bloom.radius, live.bloom.threshold)));
  }
  if (merged.anamorphic.enabled) {
    color = color.add(own(anamorphic(input(color), live.anamorphic.threshold, live.anamorphic.scale, anamorphicSamples(merged.anamorphic.samples))));
  }
  color = renderOutput(color, THREE.NoToneMapping, renderer.outputColorSpace);
  if (merged.smaa.enabled) color = own(smaa(input(color)));
  const amplitude = live.dither.amplitude;
  const converted = color;
  return Fn(() => {
    const n = hash(floor(screenCoordinate.x).add(floor(screenCoordinate.y).mul(8192)));
    const c = vec4(converted);
    return vec4(c.rgb.add(n.sub(0.5).mul(2).mul(amplitude)), c.a);
  })();
}

// ---- Shared effect chains -------------------------------------------------------------------

// Compositions whose effects have the same structure draw with one effect chain (scene pass,
// effect graph, render pipeline) per renderer and use: one for the canvas, one for captures,
// which draw at another size. Its full-size targets and shader programs are made once instead
// of once per composition: a composition built in a live page then draws at once with targets
// that exist, where targets of its own took seconds of software GL to allocate and clear.
// Before each draw the chain is pointed at the composition's scene and camera and given its
// effect values. A chain no composition uses any more is released by releaseIdleChains.
const CHAIN_USES = Object.freeze(['shown', 'capture']);
const effectChains = new WeakMap();
const idleChains = new Set();

function chainsOf(renderer) {
  let chains = effectChains.get(renderer);
  if (!chains) {
    chains = new Map();
    effectChains.set(renderer, chains);
  }
  return chains;
}

function makeChain(renderer, merged, use, key) {
  // Placeholders until the first draw names the composition's own scene and camera. GTAO reads
  // the camera's projection through a camera of the chain's, which takes the drawn camera's.
  const scenePass = pass(new THREE.Scene(), new THREE.PerspectiveCamera());
  const occlusionCamera = new THREE.PerspectiveCamera();
  const nodes = scenePassNodes(scenePass);
  const live = makeLiveValues(merged);
  const owned = [];
  const pipeline = new THREE.RenderPipeline(renderer, buildChain(nodes, occlusionCamera, renderer, merged, live, owned));
  pipeline.outputColorTransform = false;
  const chain = { renderer, use, key, nodes, live, owned, pipeline, occlusionCamera, users: new Set(), drawnAt: -1, ready: false };
  chain.whenReady = lookupsLoaded(owned).then(() => {
    chain.ready = true;
    // A picture the canvas got before then is drawn again.
    if (use === 'shown' && chain.drawnAt >= 0 && chain.users.size > 0) repaintShown(renderer);
  });
  return chain;
}

// Anti-aliasing (SMAA) reads two lookup pictures that each new effect graph decodes anew, in the
// background, and hands to the GPU only once they have loaded: a chain that draws before then
// smooths edges wrongly (a capture of a new chain came out different from the same capture
// moments later, and the GL reported its lookup textures as not renderable).
function lookupsLoaded(owned) {
  const waits = [];
  for (const node of owned) {
    for (const name of ['_areaTexture', '_searchTexture']) {
      const lookup = node[name];
      const image = lookup && lookup.image;
      // A texture's version moves on when its picture is marked as loaded.
      if (!image || typeof image.addEventListener !== 'function' || lookup.version > 0) continue;
      waits.push(new Promise((resolve) => {
        image.addEventListener('load', resolve, { once: true });
        image.addEventListener('error', resolve, { once: true });
      }));
    }
  }
  return Promise.all(waits);
}

// The chain a composition draws with for that use, made on first need.
function chainFor(record, use) {
  const chains = chainsOf(record.renderer);
  const key = use + '#' + record.key;
  let chain = chains.get(key);
  if (!chain) {
    chain = makeChain(record.renderer, record.merged, use, key);
    chains.set(key, chain);
  }
  chain.users.add(record.id);
  idleChains.delete(chain);
  record.chains[use] = chain;
  return chain;
}

// Points a chain at a composition: its scene, camera and effect values.
function bindChain(chain, record) {
  const scenePass = chain.nodes.pass;
  scenePass.scene = record.scene;
  scenePass.camera = record.camera;
  const camera = record.camera;
  const proxy = chain.occlusionCamera;
  proxy.near = camera.near;
  proxy.far = camera.far;
  proxy.projectionMatrix.copy(camera.projectionMatrix);
  proxy.projectionMatrixInverse.copy(camera.projectionMatrixInverse);
  copyLiveValues(chain.live, record.merged);
  chain.live.dof.focusDistance.value = chain.live.dof.baseFocusDistance * focusMultiplier(record.objects);
  return chain.live;
}

// The passes of an effect chain (the scene pass, each effect's own targets) run once per frame
// of the renderer, which moves on at the page's animation frames. A second draw in the same frame,
// of another composition or of the same one changed since (a capture after a seek, the next
// export frame), would hand out the passes of the first: the frame moves on first. Under load
// the animation frames come seconds apart, and two captures in one were the same picture.
function freshFrameFor(chain, record) {
  const frame = record.renderer._nodes && record.renderer._nodes.nodeFrame;
  if (!frame) return;
  if (chain.drawnAt === frame.frameId) frame.update();
  chain.drawnAt = frame.frameId;
}

function leaveChains(record) {
  for (const use of CHAIN_USES) {
    const chain = record.chains[use];
    if (!chain) continue;
    delete record.chains[use];
    chain.users.delete(record.id);
    if (chain.users.size === 0) idleChains.add(chain);
    // The chain holds no scene that left the page.
    if (chain.nodes.pass.scene === record.scene) {
      chain.nodes.pass.scene = new THREE.Scene();
      chain.nodes.pass.camera = chain.occlusionCamera;
    }
  }
}

function disposeChain(chain) {
  const chains = effectChains.get(chain.renderer);
  if (chains && chains.get(chain.key) === chain) chains.delete(chain.key);
  for (const node of chain.owned) {
    try {
      if (typeof node.dispose === 'function') node.dispose();
    } catch (e) {
      // A node that never drew has nothing to release.
    }
  }
  chain.owned.length = 0;
  try {
    chain.pipeline.dispose();
    chain.nodes.pass.dispose();
  } catch (e) {
    console.warn(PREFIX + ' releasing an effect chain failed: ' + ((e && e.message) || e));
  }
}

// Gives back the chains no composition draws with. A replacement of compositions calls it once
// its new ones are built, so that a chain left by a composition taken down serves the one built
// in its place.
function releaseIdleChains() {
  for (const chain of idleChains) {
    if (chain.users.size === 0) disposeChain(chain);
  }
  idleChains.clear();
}

// ---- Backgrounds ----------------------------------------------------------------------------

function colorUniformFor(id) {
  if (!colorBackgrounds[id]) colorBackgrounds[id] = uniform(new THREE.Color(0, 0, 0));
  return colorBackgrounds[id];
}

function dynamicBackgroundFor(renderer) {
  let shared = dynamicBackgrounds.get(renderer);
  if (shared) return shared;
  const u = {
    colorA: uniform(new THREE.Color(0, 0, 0)),
    colorB: uniform(new THREE.Color(0, 0, 0)),
    noise: uniform(0.4),
    speed: uniform(1),
    waveScale: uniform(1),
    waveAngle: uniform(0),
    phase: uniform(new THREE.Vector2(0, 0)),
    aspect: uniform(1),
    time: uniform(0).onRenderUpdate(() => (shared.current === null ? 0 : timelineTime(shared.current))),
  };
  const node = Fn(() => {
    const p = screenUV.sub(0.5).mul(vec2(u.aspect, 1));
    const z = u.time.mul(u.speed).mul(0.205);
    const q = p.mul(u.waveScale.mul(0.7)).add(u.phase);
    const n = mx_fractal_noise_float(vec3(q.x, q.y, z), 3, 2, 0.5);
    const ramp = dot(p, vec2(cos(u.waveAngle), sin(u.waveAngle))).mul(1.25).add(n.mul(1.24)).add(0.5);
    const color = mix(u.colorA, u.colorB, smoothstep(0, 1, ramp));
    const cell = floor(screenUV.mul(vec2(u.aspect, 1)).mul(390));
    const frame = floor(u.time.mul(60)).mod(1024);
    const g = hash(cell.x.add(cell.y.mul(8192)).add(frame.mul(9173)));
    return color.add(g.sub(0.5).mul(u.noise).mul(0.085));
  })();
  shared = { uniforms: u, node, current: null };
  dynamicBackgrounds.set(renderer, shared);
  return shared;
}

// Puts a composition's gradient values into its renderer's shared gradient.
function loadDynamicValues(shared, id) {
  const v = dynamicValuesById[id];
  if (!v) return;
  shared.current = id;
  const u = shared.uniforms;
  u.colorA.value.set(v.colorA);
  u.colorB.value.set(v.colorB);
  u.noise.value = v.noise;
  u.speed.value = v.speed;
  u.waveScale.value = v.waveScale;
  u.waveAngle.value = v.waveAngle;
  u.phase.value.set(v.phase[0], v.phase[1]);
  u.aspect.value = v.aspect;
}

// Called right before a composition draws.
function prepareBackground(id, renderer) {
  const state = backgroundStates[id];
  if (state && state.dynamic) loadDynamicValues(dynamicBackgroundFor(renderer), id);
}

function pictureNode(state) {
  const u = state.uniforms;
  return Fn(() => {
    const p = screenUV.sub(0.5).mul(u.scale).add(0.5);
    const inside = p.x.greaterThanEqual(0).and(p.x.lessThanEqual(1)).and(p.y.greaterThanEqual(0)).and(p.y.lessThanEqual(1));
    const picture = texture(state.tex, p);
    return mix(u.matte, picture.rgb, inside.select(float(1), float(0)).mul(u.opacity));
  })();
}

function setBackgroundNode(scene, node) {
  scene.background = null;
  if (scene.backgroundNode !== node) scene.backgroundNode = node;
}

function dropBackgroundState(id) {
  const state = backgroundStates[id];
  if (state && state.tex) state.tex.dispose();
  delete backgroundStates[id];
}

function showColor(id, scene, color) {
  const u = colorUniformFor(id);
  u.value.set(color || '#000000');
  setBackgroundNode(scene, u);
}

function loadPicture(id, url, renderer) {
  return new THREE.TextureLoader().loadAsync(url).then(
    (tex) => {
      tex.colorSpace = THREE.SRGBColorSpace;
      tex.flipY = false;
      tex.wrapS = THREE.ClampToEdgeWrapping;
      tex.wrapT = THREE.ClampToEdgeWrapping;
      tex.generateMipmaps = true;
      const maxAniso = renderer && typeof renderer.getMaxAnisotropy === 'function' ? renderer.getMaxAnisotropy() : 1;
      tex.anisotropy = maxAniso || 1;
      tex.needsUpdate = true;
      return tex;
    },
    (error) => {
      console.warn(BG_PREFIX + ' image load failed for ' + quoted(id) + ': ' + ((error && error.message) || error));
      return null;
    },
  );
}

// Puts a description on a composition's scene; resolves when it can be drawn as described.
function applyBackground(id, scene, description, aspect, renderer) {
  const d = description || {};
  const kind = backgroundKind(d);
  if (kind === 'none') {
    dropBackgroundState(id);
    scene.background = null;
    scene.backgroundNode = null;
    return Promise.resolve();
  }
  if (kind === 'dynamic') {
    const dyn = dynamicBackgroundFor(renderer);
    if (!(backgroundStates[id] && backgroundStates[id].dynamic)) {
      dropBackgroundState(id);
      backgroundStates[id] = { dynamic: true, node: dyn.node };
    }
    dynamicValuesById[id] = dynamicValues(d, aspect);
    loadDynamicValues(dyn, id);
    setBackgroundNode(scene, dyn.node);
    return Promise.resolve();
  }
  if (kind === 'color') {
    dropBackgroundState(id);
    showColor(id, scene, d.color);
    return Promise.resolve();
  }

  let state = backgroundStates[id];
  if (!state || state.dynamic || state.src !== d.image) {
    dropBackgroundState(id);
    state = {
      src: d.image,
      tex: null,
      node: null,
      uniforms: { scale: uniform(new THREE.Vector2(1, 1)), opacity: uniform(1), matte: uniform(new THREE.Color(0, 0, 0)) },
    };
    state.ready = loadPicture(id, d.image, renderer);
    backgroundStates[id] = state;
  }
  const scale = fitScale(d.fit, d.imageW, d.imageH, aspect);
  state.uniforms.scale.value.set(scale[0], scale[1]);
  state.uniforms.opacity.value = orDefault(d.opacity, 1);
  state.uniforms.matte.value.set(d.color || '#000000');

  if (state.tex) {
    setBackgroundNode(scene, state.node);
    return state.ready;
  }
  showColor(id, scene, d.color);
  const loading = state;
  return loading.ready.then((tex) => {
    if (backgroundStates[id] !== loading) {
      if (tex) tex.dispose();
      return;
    }
    if (!tex) {
      showColor(id, scene, d.color);
      return;
    }
    loading.tex = tex;
    if (!loading.node) loading.node = pictureNode(loading);
    setBackgroundNode(scene, loading.node);
  });
}

// ---- Registration and scene handles ---------------------------------------------------------

// The project's size in pixels, whatever size the canvas is drawn at.
function canvasSize(renderer) {
  const size = renderer.getSize(new THREE.Vector2());
  return { w: Math.floor(size.x), h: Math.floor(size.y) };
}

// ---- Shared renderer: canvas placement, targets, read-back ----------------------------------

function compositionNode(id) {
  return document.querySelector('[data-composition-id="' + CSS.escape(id) + '"]');
}

function isShown(node) {
  return !!(node && node.style && node.style.display !== '' && node.style.display !== 'none');
}

// Compositions may share one renderer and so one canvas. The canvas sits in the composition
// it last drew; a render of a shown composition takes it over, and a hidden one drawing while
// another composition shows the canvas draws off-screen instead (a pre-roll), so the picture
// on screen stays the shown scene's. True when the render goes to the canvas.
function presentCanvas(id, renderer) {
  const canvas = renderer.domElement;
  const container = compositionNode(id);
  if (!canvas || !container || canvas.parentNode === container) return true;
  if (isShown(canvas.parentNode) && !isShown(container)) return false;
  container.insertBefore(canvas, container.firstChild);
  return true;
}

// A supersampled capture resizes the canvas, which clears it; the composition on screen
// draws again on the next frame.
function repaintShown(renderer) {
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

function followShownSize(renderer) {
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

function serialiseCompiles(renderer) {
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

// The off-screen targets of a renderer's captures, one pair per size, shared by the
// compositions that draw with it (their captures run one after another on the GL queue).
const captureTargetSets = new WeakMap();

function captureTargets(renderer, w, h, S) {
  let sets = captureTargetSets.get(renderer);
  if (!sets) {
    sets = new Map();
    captureTargetSets.set(renderer, sets);
  }
  const key = w + 'x' + h + '@' + S;
  let targets = sets.get(key);
  if (!targets) {
    const capture = new THREE.RenderTarget(w * S, h * S, { type: THREE.UnsignedByteType, format: THREE.RGBAFormat });
    capture.texture.colorSpace = THREE.LinearSRGBColorSpace;
    const raw = new THREE.RenderTarget(w, h, { type: THREE.UnsignedByteType, format: THREE.RGBAFormat });
    raw.texture.colorSpace = THREE.SRGBColorSpace;
    targets = { capture, raw, reduced: null };
    sets.set(key, targets);
  }
  return targets;
}

// The supersampled picture averaged over each S x S block into a w x h target, drawn on the GPU
// so that a quarter of the bytes leave the page. The engine averages a supersampled frame the
// same way (colours weighted by alpha, sums rounded half up) and premultiplies what it gets;
// the colour written here is the straight colour whose premultiplication by the rounded alpha
// gives that engine's rounded premultiplied average exactly, so both ways yield the same pixels.
// Made once per target set, on first use.
function blockAverageNode(source, S) {
  return Fn(() => {
    const base = ivec2(screenCoordinate).mul(S);
    const weighted = vec3(0).toVar();
    const alpha = float(0).toVar();
    for (let dy = 0; dy < S; dy += 1) {
      for (let dx = 0; dx < S; dx += 1) {
        const level = floor(textureLoad(source, base.add(ivec2(dx, dy))).mul(255).add(0.5));
        weighted.addAssign(level.rgb.mul(level.a));
        alpha.addAssign(level.a);
      }
    }
    const n = S * S;
    const premultiplied = floor(weighted.div(255 * n).add(0.5));
    const a = floor(alpha.div(n).add(0.5));
    const straight = min(floor(premultiplied.mul(255).div(max(a, 1)).add(0.5)), vec3(255));
    return vec4(straight, a).div(255);
  })();
}

function reducedTarget(renderer, targets, w, h, S) {
  if (!targets.reduced) {
    // One quad is drawn into it: no depth buffer.
    const target = new THREE.RenderTarget(w, h, { type: THREE.UnsignedByteType, format: THREE.RGBAFormat,
      depthBuffer: false });
    target.texture.colorSpace = THREE.LinearSRGBColorSpace;
    const averaging = new THREE.RenderPipeline(renderer, blockAverageNode(targets.capture.texture, S));
    averaging.outputColorTransform = false;
    targets.reduced = { target, averaging };
  }
  return targets.reduced;
}

// Read-back on the WebGL2 backend into buffers that are reused: the copy into a pixel buffer
// is queued at once (so the caller may change the renderer's state right after), and the
// bytes are fetched when the GPU's fence has passed. The answer's bytes stay valid until the
// next read-back but one of the same size, which is longer than any caller holds them.
// Rows come bottom-first, as three's own read-back gives them.
const readbackPools = new WeakMap();
const READBACK_OUTPUTS = 2;

function readbackPool(gl) {
  let pool = readbackPools.get(gl);
  if (!pool) {
    pool = { framebuffer: gl.createFramebuffer(), buffers: [], outputs: new Map() };
    readbackPools.set(gl, pool);
  }
  return pool;
}

function nextOutput(pool, byteLength) {
  let ring = pool.outputs.get(byteLength);
  if (!ring) {
    ring = { arrays: [], next: 0 };
    pool.outputs.clear(); // one size at a time: a change of size frees the old buffers
    pool.outputs.set(byteLength, ring);
  }
  if (ring.arrays.length < READBACK_OUTPUTS) ring.arrays.push(new Uint8Array(byteLength));
  const out = ring.arrays[ring.next % ring.arrays.length];
  ring.next += 1;
  return out;
}

// How long the last copy of each read-back array out of the GPU's buffer took, for the timings.
const readBackCopyMs = new WeakMap();

function fencePassed(gl, sync) {
  return new Promise((resolve, reject) => {
    const test = () => {
      const state = gl.clientWaitSync(sync, 0, 0);
      if (state === gl.TIMEOUT_EXPIRED) {
        setTimeout(test, 1);
        return;
      }
      gl.deleteSync(sync);
      if (state === gl.WAIT_FAILED) reject(new Error('the GPU read-back failed'));
      else resolve();
    };
    test();
  });
}

// Resolves once the GPU has done the work queued so far (at once off the WebGL2 backend).
function gpuFinished(renderer) {
  const backend = renderer.backend;
  const gl = backend && backend.isWebGLBackend ? backend.gl : null;
  if (!gl) return Promise.resolve();
  const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  return fencePassed(gl, sync);
}

// A picture drawn for the canvas is on screen only once the GPU has done it and the page has
// painted. Work that can wait (a warm-up capture, off-screen preparation) waits for that first:
// queued behind the canvas's draw it would hold the new picture back for as long as it takes,
// seconds for a supersampled capture in software GL. (A capture itself does not wait: its draws
// are queued at once, before the caller moves the page on.)
const shownDraws = new WeakMap();
const paintedDraws = new WeakMap();
const PAINT_WAIT_LIMIT_MS = 250;

function markShownDraw(renderer) {
  shownDraws.set(renderer, (shownDraws.get(renderer) || 0) + 1);
}

// The page's picture reaches the screen a few animation frames after it was drawn: the page
// commits it at the next frame, its compositor and then the view take it over in the frames
// after. A page that is not shown paints no frames.
const PAINT_FRAMES = 4;

function nextPaint() {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      resolve();
    };
    setTimeout(finish, PAINT_WAIT_LIMIT_MS);
    let frames = 0;
    const step = () => {
      frames += 1;
      if (frames >= PAINT_FRAMES) finish();
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

// Resolves once every picture drawn for the canvas so far is on screen.
async function shownPictureOut(renderer) {
  for (;;) {
    const drawn = shownDraws.get(renderer) || 0;
    if ((paintedDraws.get(renderer) || 0) >= drawn) return;
    await gpuFinished(renderer);
    await nextPaint();
    if ((paintedDraws.get(renderer) || 0) < drawn) paintedDraws.set(renderer, drawn);
  }
}

function readTarget(renderer, target, width, height) {
  const backend = renderer.backend;
  const gl = backend && backend.isWebGLBackend ? backend.gl : null;
  const data = gl ? backend.get(target.texture) : null;
  if (!gl || !data || !data.textureGPU || data.glType !== gl.UNSIGNED_BYTE || data.glFormat !== gl.RGBA) {
    return renderer.readRenderTargetPixelsAsync(target, 0, 0, width, height);
  }
  const pool = readbackPool(gl);
  const byteLength = width * height * 4;
  let pbo = pool.buffers.pop();
  if (!pbo) pbo = { buffer: gl.createBuffer(), size: 0 };
  backend.state.bindFramebuffer(gl.READ_FRAMEBUFFER, pool.framebuffer);
  gl.framebufferTexture2D(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, data.textureGPU, 0);
  backend.state.pixelStorei(gl.PACK_ALIGNMENT, 1);
  gl.bindBuffer(gl.PIXEL_PACK_BUFFER, pbo.buffer);
  if (pbo.size !== byteLength) {
    gl.bufferData(gl.PIXEL_PACK_BUFFER, byteLength, gl.STREAM_READ);
    pbo.size = byteLength;
  }
  gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, 0);
  gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
  backend.state.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
  const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  return fencePassed(gl, sync).then(
    () => {
      const out = nextOutput(pool, byteLength);
      const copying = performance.now();
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, pbo.buffer);
      gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, out);
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
      readBackCopyMs.set(out, performance.now() - copying);
      pool.buffers.push(pbo);
      return out;
    },
    (e) => {
      pool.buffers.push(pbo);
      throw e;
    },
  );
}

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

  // One pass of the composition's effect chain for that use at that pixel ratio, with the sizes
  // in canvas pixels scaled to it.
  function drawScaled(use, pixelRatio) {
    const chain = record.chains[use] || chainFor(record, use);
    const live = bindChain(chain, record);
    const scaled = pixelScaledValues(live.dof.bokehScale.value, DITHER_AMPLITUDE, pixelRatio);
    live.dof.bokehScale.value = scaled.bokehScale;
    live.dither.amplitude.value = scaled.ditherAmplitude;
    freshFrameFor(chain, record);
    chain.pipeline.render();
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

  let drawnForView = false;
  const handle = {
    objects,
    scene,
    camera,
    renderer,
    render() {
      if (window.__captureMode === true || handle.__disposed) return;
      if (beforeRender) beforeRender();
      syncCallout();
      prepareBackground(id, renderer);
      renderer.setRenderTarget(null);
      renderer.setMRT(null);
      if (!presentCanvas(id, renderer)) {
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
      drawScaled('shown', renderer.getPixelRatio());
      markShownDraw(renderer);
      drawnForView = true;
    },
    // Whether the canvas holds this composition's picture, drawn since the composition was built.
    __showsItsPicture() {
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
      const chain = record.chains.capture || chainFor(record, 'capture');
      if (!chain.ready) await chain.whenReady;
      await prepareCapture();
      syncCallout();
      const sceneTime = drawnTime(id);
      // A capture draws at the project's size times S, whatever size the canvas is shown at.
      const savedRatio = renderer.getPixelRatio();
      let reading;
      try {
        renderer.setPixelRatio(S);
        prepareBackground(id, renderer);
        renderer.setRenderTarget(captureTarget);
        renderer.setMRT(null);
        // Once: a second pass gave the same pixels with every effect, and doubled the cost.
        drawScaled('capture', S);
        if (reduce) {
          const reduced = reducedTarget(renderer, targetSet, w, h, S);
          renderer.setRenderTarget(reduced.target);
          reduced.averaging.render();
          reading = readTarget(renderer, reduced.target, w, h);
        } else {
          reading = readTarget(renderer, captureTarget, w * S, h * S);
        }
      } finally {
        renderer.setPixelRatio(savedRatio);
        renderer.setRenderTarget(null);
        if (S !== savedRatio) repaintShown(renderer);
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
  dropBackgroundState(id);
  delete colorBackgrounds[id];
  delete dynamicValuesById[id];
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
  nextFrame(renderIfCurrent);
  Promise.resolve(ready).then(() => nextFrame(renderIfCurrent));
  setTimeout(renderIfCurrent, 120);
  setTimeout(renderIfCurrent, 450);
}

// ---- Flat screen materials ------------------------------------------------------------------

// Signed distance to a rounded rectangle (Rw × Rh, corner r, shifted by o) on a W × H plane.
function roundedRect(W, H, Rw, Rh, r, ox, oy) {
  const p = uv().sub(0.5).mul(vec2(W, H)).sub(vec2(ox, oy));
  const q = abs(p).sub(vec2(float(Rw).div(2).sub(r), float(Rh).div(2).sub(r)));
  const dist = length(max(q, 0)).add(min(max(q.x, q.y), 0)).sub(r);
  const cornerMin = min(q.x, q.y).sub(r);
  return { dist, cornerMin };
}

function makeRoundedScreenMaterial(W, H, radius) {
  const radiusUniform = uniform(roundedRadiusFraction(radius));
  const material = new THREE.MeshBasicNodeMaterial({ color: 0xffffff, transparent: true });
  material.toneMapped = false;
  material.opacityNode = Fn(() => {
    const r = radiusUniform.mul(Math.min(W, H));
    const d = roundedRect(W, H, W, H, r, 0, 0).dist;
    const aa = max(fwidth(d), 1e-5);
    const coverage = float(1).sub(smoothstep(aa.negate(), aa, d));
    If(coverage.lessThanEqual(0.5), () => {
      Discard();
    });
    return coverage;
  })();
  material.roundedRadiusUniform = radiusUniform;
  return material;
}

function makeDropShadowMaterial(W, H, Rw, Rh, radius, layers) {
  const radiusUniform = uniform(Math.max(radius || 0, 0));
  const sigmaUniforms = [];
  const opacityUniforms = [];
  const offsets = [];
  for (const layer of layers || []) {
    const v = shadowLayerValues(layer);
    sigmaUniforms.push(uniform(v.sigma));
    opacityUniforms.push(uniform(v.opacity));
    offsets.push([v.offsetX, v.offsetY]);
  }
  const material = new THREE.MeshBasicNodeMaterial({ color: 0x000000, transparent: true, depthWrite: false });
  material.toneMapped = false;
  material.opacityNode = Fn(() => {
    let clear = float(1);
    sigmaUniforms.forEach((sigma, i) => {
      const shape = roundedRect(W, H, Rw, Rh, radiusUniform, offsets[i][0], offsets[i][1]);
      const e = sigma.mul(1.9);
      const a = float(1).sub(smoothstep(e.negate(), e, shape.dist))
        .mul(float(1).sub(smoothstep(e.negate(), e, shape.cornerMin)))
        .mul(opacityUniforms[i]);
      clear = clear.mul(float(1).sub(a));
    });
    return float(1).sub(clear);
  })();
  material.shadowRadiusUniform = radiusUniform;
  material.shadowSigmaUniforms = sigmaUniforms;
  material.shadowOpacityUniforms = opacityUniforms;
  return material;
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
