// The elements page module: sets up every composition's 3D stage (scene, camera, renderer,
// lights, camera rig), registers it with the post-processing module, and builds the scene's
// added elements: text and logos as positioned nodes over the stage. It gives every
// composition a placeholder timeline at once and publishes __pwElementsReady when all is built.
// The pure rules are exported for node's test runner; the page part runs only in a page.
import * as THREE from 'three/webgpu';
import { stageBuilders } from './plinkwave-devices.js';
import { PreparationQueue, PREPARE_LATER } from './plinkwave-preparation.js';

const PREFIX = '[Plinkwave Elements]';

export const STAGE_DEFAULTS = Object.freeze({
  fov: 50,
  x: 0, y: 0.06, z: 0.35,
  lookAtX: 0, lookAtY: 0.06, lookAtZ: 0,
  exposure: 1.2,
  keyLightIntensity: 3, keyLightX: 5, keyLightY: 5, keyLightZ: 5,
  fillLightIntensity: 1.5, fillLightX: -3, fillLightY: 3, fillLightZ: -3,
  ambientColor: 0x404060, ambientIntensity: 1,
});

const CAMERA_KEYS = ['fov', 'x', 'y', 'z', 'lookAtX', 'lookAtY', 'lookAtZ'];
const LIGHTING_KEYS = ['exposure', 'keyLightIntensity', 'keyLightX', 'keyLightY', 'keyLightZ',
  'fillLightIntensity', 'fillLightX', 'fillLightY', 'fillLightZ', 'ambientColor', 'ambientIntensity'];

const PITCH_LIMIT = 1.45;
const MIN_RIG_RADIUS = 0.01;
const READY_POLL_MS = 30;
const READY_POLL_LIMIT = 400;
const READY_SETTLE_MS = 60;
const DEFAULT_FONT_STACK = "-apple-system,BlinkMacSystemFont,'Helvetica Neue',sans-serif";

// ---- Pure rules --------------------------------------------------------------------------------

// The minimum-jerk curve from 0 to 1: 10t³ − 15t⁴ + 6t⁵.
export function minJerk(t) {
  return t * t * t * (10 + t * (-15 + 6 * t));
}

// A page dimension from its attribute: a positive integer, else the fallback.
export function pageDimension(value, fallback) {
  const n = parseInt(value, 10);
  return Number.isFinite(n) && n > 0 ? n : fallback;
}

// The stage values of a composition: each camera or lighting value given for it, else the
// default. A lighting value of 0 is taken; a field of view of 0 counts as absent.
export function stageSettings(camera, lighting) {
  const out = { ...STAGE_DEFAULTS };
  const cam = camera || {};
  const light = lighting || {};
  for (const key of CAMERA_KEYS) {
    const v = cam[key];
    if (typeof v !== 'number' || !Number.isFinite(v)) continue;
    if (key === 'fov' && v === 0) continue;
    out[key] = v;
  }
  for (const key of LIGHTING_KEYS) {
    const v = light[key];
    if (v === undefined || v === null) continue;
    if (key === 'ambientColor' ? (typeof v === 'string' || typeof v === 'number') : (typeof v === 'number' && Number.isFinite(v))) {
      out[key] = v;
    }
  }
  return out;
}

// Where the rig puts the camera: around the look-at point moved by (targetX, targetY), at the
// base distance times `distance` (never closer than 0.01), the base yaw and pitch turned by
// orbitY and orbitX, the pitch kept within ±1.45 rad.
export function rigPlacement(settings, rig) {
  const tx = settings.lookAtX + (rig.targetX || 0);
  const ty = settings.lookAtY + (rig.targetY || 0);
  const tz = settings.lookAtZ;
  const ax = settings.x - settings.lookAtX;
  const ay = settings.y - settings.lookAtY;
  const az = settings.z - settings.lookAtZ;
  const d = Math.hypot(ax, ay, az) || 1e-6;
  const r = Math.max(d * rig.distance, MIN_RIG_RADIUS);
  const yaw = Math.atan2(ax, az) + (rig.orbitY || 0);
  let pitch = Math.asin(Math.min(1, Math.max(-1, ay / d))) + (rig.orbitX || 0);
  pitch = Math.min(PITCH_LIMIT, Math.max(-PITCH_LIMIT, pitch));
  return {
    position: [tx + r * Math.cos(pitch) * Math.sin(yaw), ty + r * Math.sin(pitch), tz + r * Math.cos(pitch) * Math.cos(yaw)],
    target: [tx, ty, tz],
  };
}

// The plane through the look-at point that the base camera sees, in scene units.
export function visibleSize(settings, width, height) {
  const d = Math.hypot(settings.x - settings.lookAtX, settings.y - settings.lookAtY, settings.z - settings.lookAtZ);
  const visibleHeight = 2 * d * Math.tan((settings.fov * Math.PI / 180) / 2);
  return { visibleHeight, visibleWidth: visibleHeight * width / height };
}

export function newRig() {
  return { distance: 1, targetX: 0, targetY: 0, orbitX: 0, orbitY: 0 };
}

// Horizontal anchor of a text in percent of its width: left 0, right −100, else centred.
export function textAnchor(alignment) {
  if (alignment === 'left') return 0;
  if (alignment === 'right') return -100;
  return -50;
}

function num(value, fallback) {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

function str(value, fallback) {
  return typeof value === 'string' && value !== '' ? value : fallback;
}

// The inline style of a text node.
export function textStyle(spec) {
  const align = str(spec.textAlign, 'center');
  let css = 'position:absolute;left:' + num(spec.x, 760) + 'px;top:' + num(spec.y, 480) + 'px;text-align:' + align + ';font-family:';
  if (typeof spec.fontFamily === 'string' && spec.fontFamily !== '') {
    css += "'" + spec.fontFamily.replace(/['\\]/g, '') + "',";
  }
  css += DEFAULT_FONT_STACK + ';font-weight:' + num(spec.fontWeight, 700) + ';font-size:' + num(spec.fontSize, 96) + 'px;color:' + str(spec.color, '#ffffff') + ';';
  if (typeof spec.textMaxWidth === 'number' && Number.isFinite(spec.textMaxWidth)) {
    css += 'width:max-content;max-width:' + spec.textMaxWidth + 'px;white-space:pre-wrap;';
  } else {
    css += 'white-space:pre;';
  }
  if (spec.italic === true) css += 'font-style:italic;';
  if (typeof spec.lineHeight === 'number' && Number.isFinite(spec.lineHeight)) css += 'line-height:' + spec.lineHeight + ';';
  if (typeof spec.letterSpacing === 'number' && Number.isFinite(spec.letterSpacing) && spec.letterSpacing !== 0) {
    css += 'letter-spacing:' + spec.letterSpacing + 'px;';
  }
  if (typeof spec.backgroundColor === 'string' && spec.backgroundColor !== '') {
    const l = num(spec.backgroundPadLeft, 0);
    const r = num(spec.backgroundPadRight, 0);
    const y = num(spec.backgroundPadY, 0);
    const h = -textAnchor(align) / 100;
    css += 'background-color:' + spec.backgroundColor + ';padding:' + y + 'px ' + r + 'px ' + y + 'px ' + l + 'px;margin:' + (-y) + 'px 0 0 ' + (h * (l + r) - l) + 'px;';
    if (num(spec.backgroundRadius, 0) > 0) css += 'border-radius:' + spec.backgroundRadius + 'px;';
  }
  return css;
}

// The inline style of a logo node.
export function logoStyle(spec) {
  const width = num(spec.logoWidth, 0) > 0 ? spec.logoWidth : 240;
  return 'position:absolute;left:' + num(spec.x, 0) + 'px;top:' + num(spec.y, 0) + 'px;width:' + width + 'px;height:auto;z-index:10;';
}

// The logo's image URL ("" when the element names none).
export function logoSource(spec) {
  const content = spec && spec.content;
  return content && typeof content.src === 'string' ? content.src : '';
}

// True when the composition's background block shows something (colour, picture, gradient).
export function hasBackground(block) {
  return !!(block && (block.color || block.image || block.dynamic));
}

// The inline changes of a live style: [property, value] pairs; maxWidth null removes it.
export function previewStyleChanges(style) {
  const out = [];
  for (const key of ['left', 'top', 'width', 'fontSize']) {
    if (typeof style[key] === 'number' && Number.isFinite(style[key])) out.push([key, style[key] + 'px']);
  }
  if (Object.hasOwn(style, 'maxWidth')) {
    const v = style.maxWidth;
    if (v === null) out.push(['maxWidth', '']);
    else if (typeof v === 'number' && Number.isFinite(v)) out.push(['maxWidth', v + 'px']);
  }
  if (typeof style.whiteSpace === 'string') out.push(['whiteSpace', style.whiteSpace]);
  if (style.opacity !== undefined && style.opacity !== null) out.push(['opacity', String(style.opacity)]);
  return out;
}

// What replacing some compositions of a live page does: `existing` the page's composition ids in
// order, `order` the ids it must show, in order, `rebuilt` those whose content changed. Answers
// the ids taken down (gone, or rebuilt from scratch) and those built anew, both in page order.
export function replacementSteps(existing, order, rebuilt) {
  const wanted = new Set(order);
  const changed = new Set(rebuilt);
  const present = new Set(existing);
  return {
    takeDown: existing.filter((id) => !wanted.has(id) || changed.has(id)),
    build: order.filter((id) => changed.has(id) || !present.has(id)),
  };
}

// ---- Page part ---------------------------------------------------------------------------------

function quoted(text) {
  return '"' + text + '"';
}

function messageOf(error) {
  return (error && error.message) || String(error);
}

function post(message) {
  try {
    window.webkit.messageHandlers.plinkwave.postMessage(message);
  } catch (e) {
    // A page without the message handler keeps working.
  }
}

function reportFatal(id, detail) {
  console.error(PREFIX + ' WebGPU lost (' + quoted(id) + '): ' + detail);
  if (!window.__pwEngineFatalPosted) {
    window.__pwEngineFatalPosted = true;
    post({ type: 'engineFatal', composition: id, detail });
  }
}

// Why this web engine gives the page no WebGL 2 context (its own words when it gives any);
// null when it gives one. The engine answers a refused context with a creation-error event
// during getContext itself.
function webgl2Refusal() {
  const probe = document.createElement('canvas');
  let why = '';
  const note = (event) => {
    if (event && event.statusMessage) why = event.statusMessage;
  };
  probe.addEventListener('webglcontextcreationerror', note, false);
  let gl = null;
  try {
    gl = probe.getContext('webgl2');
  } catch (e) {
    why = messageOf(e);
  }
  probe.removeEventListener('webglcontextcreationerror', note, false);
  if (gl) {
    const lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    return null;
  }
  return why || 'the web engine gives no WebGL 2 context';
}

// A renderer that could not start: without WebGL 2 no reload can help, so the page says so
// instead of reporting a lost GPU.
function reportRendererFailure(id, error) {
  const refusal = webgl2Refusal();
  if (refusal === null) {
    reportFatal(id, 'renderer.init() threw: ' + messageOf(error));
    return;
  }
  console.error(PREFIX + ' WebGL 2 is not available: ' + refusal);
  if (!window.__pwEngineFatalPosted) {
    window.__pwEngineFatalPosted = true;
    post({ type: 'webglUnavailable', composition: id, detail: refusal });
  }
}

function addedNode(root, key) {
  return root.querySelector('[data-pw-added="' + CSS.escape(key) + '"]');
}

function pageSize() {
  const html = document.documentElement;
  return {
    width: pageDimension(html.getAttribute('data-width'), 1920),
    height: pageDimension(html.getAttribute('data-height'), 1080),
  };
}

function containerOf(id) {
  for (const node of document.querySelectorAll('[data-composition-id]')) {
    if (node.getAttribute('data-composition-id') === id) return node;
  }
  return null;
}

function makePlaceholderTimelines() {
  if (!window.__timelines) window.__timelines = {};
  for (const comp of document.querySelectorAll('[data-composition-id]')) {
    const id = comp.getAttribute('data-composition-id');
    if (window.__timelines[id]) continue;
    const timeline = gsap.timeline({ paused: true });
    timeline.__pwCap = {};
    const duration = Number(comp.getAttribute('data-duration'));
    if (Number.isFinite(duration) && duration > 0) timeline.set(timeline.__pwCap, {}, duration);
    window.__timelines[id] = timeline;
  }
}

// Where a page's load time goes: the benchmarks read these marks.
function mark(name) {
  if (typeof performance !== 'undefined' && performance.mark) performance.mark(name);
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

async function waitForProject() {
  for (let i = 0; i < READY_POLL_LIMIT && window.__projectReady !== true; i += 1) await sleep(READY_POLL_MS);
  await sleep(READY_SETTLE_MS);
}

// One renderer, and so one GL context, draws every composition of the page: shader programs
// are linked once for all scenes instead of once per scene, and the page holds one canvas,
// which the post-processing module moves into whichever composition is shown.
let sharedRenderer = null;

function makeSharedRenderer(id, container, width, height) {
  const renderer = new THREE.WebGPURenderer({ antialias: true, alpha: true });
  renderer.setPixelRatio(1);
  renderer.setSize(width, height, false);
  renderer.toneMapping = THREE.NoToneMapping;
  const canvas = renderer.domElement;
  canvas.style.cssText = 'position:absolute;top:0;left:0;width:100%;height:100%;display:block;pointer-events:none;';
  container.insertBefore(canvas, container.firstChild);
  const ready = renderer.init().then(
    () => {
      mark('pw-renderer-ready');
      // This platform's web engine has no WebGPU; three.js then renders through its WebGL2
      // backend with the same node materials, so a missing navigator.gpu is not fatal here.
      if (renderer.backend && renderer.backend.isWebGLBackend) {
        console.log(PREFIX + ' rendering through three\'s WebGL2 backend (no WebGPU in this web engine)');
      }
      const ownDeviceLost = renderer.onDeviceLost;
      renderer.onDeviceLost = function (info) {
        try {
          if (typeof ownDeviceLost === 'function') ownDeviceLost.call(renderer, info);
        } finally {
          const holder = canvas.closest('[data-composition-id]');
          reportFatal(holder ? holder.getAttribute('data-composition-id') : id, 'GPU device lost: ' + ((info && info.message) || 'no detail'));
        }
      };
      return renderer;
    },
    (e) => {
      canvas.remove();
      reportRendererFailure(id, e);
      throw e;
    },
  );
  return ready;
}

function stageRenderer(id, container, width, height) {
  if (!sharedRenderer) sharedRenderer = makeSharedRenderer(id, container, width, height);
  return sharedRenderer;
}

async function setUpStage(id, container) {
  const scenes = window.__plinkwaveScenes;
  if (scenes && scenes[id]) return scenes[id];
  const { width, height } = pageSize();
  const settings = stageSettings((window.__sceneCameras || {})[id], (window.__sceneLighting || {})[id]);

  const scene = new THREE.Scene();
  const camera = new THREE.PerspectiveCamera(settings.fov, width / height, 0.01, 100);
  camera.position.set(settings.x, settings.y, settings.z);
  camera.lookAt(settings.lookAtX, settings.lookAtY, settings.lookAtZ);

  const renderer = await stageRenderer(id, container, width, height);

  const key = new THREE.DirectionalLight(0xffffff, settings.keyLightIntensity);
  key.position.set(settings.keyLightX, settings.keyLightY, settings.keyLightZ);
  const fill = new THREE.DirectionalLight(0xffffff, settings.fillLightIntensity);
  fill.position.set(settings.fillLightX, settings.fillLightY, settings.fillLightZ);
  scene.add(key, fill, new THREE.AmbientLight(new THREE.Color(settings.ambientColor), settings.ambientIntensity));

  const rig = newRig();
  const placeCamera = () => {
    // The renderer is shared: each scene brings its own exposure to every frame it draws.
    renderer.toneMappingExposure = settings.exposure;
    const { position, target } = rigPlacement(settings, rig);
    camera.position.set(position[0], position[1], position[2]);
    camera.lookAt(target[0], target[1], target[2]);
  };

  let handle;
  if (typeof window.__registerScene === 'function') {
    handle = await window.__registerScene(id, {
      renderer, scene, camera, objects: {}, beforeRender: placeCamera, beforeCapture: async () => {},
    });
  } else {
    handle = {
      render() { placeCamera(); renderer.render(scene, camera); },
      readPixels() { return null; },
      objects: {}, scene, camera, renderer,
    };
    if (!window.__plinkwaveScenes) window.__plinkwaveScenes = {};
    window.__plinkwaveScenes[id] = handle;
  }
  handle.objects['pw-camera'] = rig;
  Object.assign(handle, visibleSize(settings, width, height));

  const background = (window.__sceneBackgrounds || {})[id];
  if (!hasBackground(background)) {
    scene.background = null;
    scene.backgroundNode = null;
  }
  // An empty stage has nothing to read back; the engine skips it.
  const isEmpty = () => !hasBackground((window.__sceneBackgrounds || {})[id])
    && Object.keys(handle.objects).every((name) => name === 'pw-camera');
  for (const name of ['readPixels', 'readPixelsRaw']) {
    const original = handle[name];
    if (typeof original !== 'function') continue;
    handle[name] = function (...args) {
      return isEmpty() ? null : original.apply(this, args);
    };
  }
  drawWhileLoading(handle);
  return handle;
}

function remembered(node) {
  return { opacity: node.style.opacity, visibility: node.style.visibility, filter: node.style.filter };
}

function putBack(node, saved) {
  for (const [name, value] of Object.entries(saved)) {
    if (value) node.style[name] = value;
  }
}

function applyText(node, spec) {
  const saved = remembered(node);
  node.removeAttribute('data-pw-split');
  node.textContent = typeof spec.text === 'string' ? spec.text : '';
  node.style.cssText = textStyle(spec);
  putBack(node, saved);
  const anchor = textAnchor(str(spec.textAlign, 'center'));
  if (window.gsap) gsap.set(node, { xPercent: anchor });
  else node.style.transform = 'translateX(' + anchor + '%)';
}

async function applyLogo(node, spec) {
  const saved = remembered(node);
  const src = logoSource(spec);
  const changed = src !== '' && src !== node.getAttribute('src');
  if (changed) {
    node.removeAttribute('data-pw-unreadable');
    node.setAttribute('src', src);
  }
  node.style.cssText = logoStyle(spec);
  putBack(node, saved);
  if (window.gsap) gsap.set(node, { xPercent: 0 });
  if (changed) {
    try {
      await node.decode();
    } catch (e) {
      // A file that is gone or holds nothing draws nothing, not the engine's broken-image sign.
      if (node.getAttribute('src') === src) node.setAttribute('data-pw-unreadable', '');
      console.warn(PREFIX + ' logo ' + quoted(spec.key) + ' failed to decode (' + messageOf(e) + ') — continuing without it');
    }
  }
}

function buildText(container, spec) {
  let node = addedNode(container, spec.key);
  if (!node) {
    node = document.createElement('div');
    node.setAttribute('data-pw-added', spec.key);
    node.id = spec.key;
    container.appendChild(node);
  }
  applyText(node, spec);
}

async function buildLogo(container, spec) {
  let node = addedNode(container, spec.key);
  if (!node) {
    node = document.createElement('img');
    node.setAttribute('data-pw-added', spec.key);
    node.id = spec.key;
    node.draggable = false;
    container.appendChild(node);
  }
  await applyLogo(node, spec);
}

// Device frames, 3D models and media screens are built by the 3D half (plinkwave-devices.js).

async function buildSpec(id, container, handle, spec) {
  if (!spec || !spec.kind || !spec.key) return;
  if (spec.kind === 'text') buildText(container, spec);
  else if (spec.kind === 'logo') await buildLogo(container, spec);
  else if (stageBuilders[spec.kind]) await stageBuilders[spec.kind](id, container, handle, spec);
}

// Lets the page answer calls, take input and paint between two scenes of a long build.
function yieldToPage() {
  return new Promise((resolve) => setTimeout(resolve, 0));
}

// The scenes' timeline scripts that came with the page (or with a replacement of some of its
// compositions: `ids`), once every element they animate exists.
function runTimelineScripts(ids) {
  const scripts = window.__pwTimelineScripts || {};
  for (const id of ids || Object.keys(scripts)) {
    if (typeof scripts[id] !== 'function') continue;
    try {
      scripts[id]();
    } catch (e) {
      console.error(PREFIX + ' timeline of ' + quoted(id) + ' failed: ' + messageOf(e));
    }
  }
}

// While the page loads, a stage draws as soon as it is set up and again once its elements are
// built: the first composition shows early. A composition built into a live page draws when the
// page shows it (the seek that follows a replacement); meanwhile the old picture stays, and the
// GPU is not kept busy drawing compositions nobody sees.
function drawWhileLoading(handle) {
  if (window.__pwElementsReady !== true) handle.render();
}

// Sets up one composition's stage and builds its elements; false when its stage failed.
async function buildComposition(id, container, index) {
  try {
    const handle = await setUpStage(id, container);
    const specs = (window.__addedElements || {})[id] || [];
    for (const spec of specs) {
      try {
        await buildSpec(id, container, handle, spec);
      } catch (e) {
        console.error(PREFIX + ' element ' + quoted(spec && spec.key) + ' in ' + quoted(id) + ' failed: ' + messageOf(e));
      }
    }
    if (index === 0) mark('pw-first-stage-built');
    drawWhileLoading(handle);
    if (index === 0) mark('pw-first-stage-drawn');
    return true;
  } catch (e) {
    console.error(PREFIX + ' failed for ' + quoted(id) + ': ' + messageOf(e));
    return false;
  }
}

async function buildAll() {
  const comps = Array.from(document.querySelectorAll('[data-composition-id]'));
  for (const [index, container] of comps.entries()) {
    if (index > 0) await yieldToPage();
    await buildComposition(container.getAttribute('data-composition-id'), container, index);
    window.__pwElementsBuilt = index + 1;
  }
  runTimelineScripts();
  mark('pw-elements-ready');
  window.__pwElementsReady = true;
  console.log(PREFIX + ' ready (' + comps.length + ' compositions)');
  // The first picture goes first: the engine learns of the readiness by asking the page, and
  // seeks to the playhead then.
  preparation.noteEdit();
  prepareHiddenStages(Object.keys(window.__plinkwaveScenes || {}));
}

// After the page is ready, the hidden compositions are drawn off-screen one at a time, each
// waiting for the GPU, and only while no edit is being shown (see plinkwave-preparation.js), so
// a first visit finds everything built without an edit ever waiting behind that work.
const preparation = new PreparationQueue({
  prepare: async (id) => {
    await yieldToPage();
    const handle = (window.__plinkwaveScenes || {})[id];
    if (!handle || typeof handle.__prepare !== 'function') return undefined;
    // The picture an edit drew goes to the screen first; an edit that came meanwhile goes first too.
    if (typeof handle.__shownPictureOut === 'function') await handle.__shownPictureOut();
    if (!preparation.isQuiet()) return PREPARE_LATER;
    return handle.__prepare();
  },
  now: () => performance.now(),
  sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
});

// Whoever must see the page at rest (every hidden scene's targets made) waits for
// window.__pwPreparing: it settles once every preparation queued so far has ended.
function prepareHiddenStages(ids) {
  window.__pwPreparing = preparation.add(ids);
}

// Every edit of the page (and every seek: the runtime and the post-processing call this too)
// holds the hidden compositions' preparation off for a while.
function noteEdit() {
  preparation.noteEdit();
}

// ---- Replacing compositions in a live page -------------------------------------------------------

// The page configuration each composition reads, by the name a replacement gives it.
const COMPOSITION_GLOBALS = Object.freeze({
  postFX: '__postFXConfigs',
  background: '__sceneBackgrounds',
  elements: '__addedElements',
  textDragAxis: '__pwTextDragAxis',
  camera: '__sceneCameras',
  lighting: '__sceneLighting',
  timeline: '__pwTimelineScripts',
});

let replacing = false;

// Everything of one composition goes: its timeline, its text splits, its screens, its stage
// (the renderer's pipelines and GPU resources of its scene), its configuration and its node.
// The shared canvas is taken out of the node first; the caller puts it back into the page.
function takeDownComposition(id, node) {
  const timeline = window.__timelines ? window.__timelines[id] : undefined;
  if (timeline && typeof timeline.kill === 'function') timeline.kill();
  if (window.__timelines) delete window.__timelines[id];
  if (node) {
    for (const added of node.querySelectorAll('[data-pw-added]')) {
      if (window.__pwSplits && added.id) delete window.__pwSplits[added.id];
    }
  }
  if (typeof window.__pwForgetScreens === 'function') window.__pwForgetScreens(id);
  if (typeof window.__pwDisposeScene === 'function') window.__pwDisposeScene(id);
  else if (window.__plinkwaveScenes) delete window.__plinkwaveScenes[id];
  for (const global of Object.values(COMPOSITION_GLOBALS)) {
    if (window[global]) delete window[global][id];
  }
  if (window.__mediaTimeMaps) {
    for (const key of Object.keys(window.__mediaTimeMaps)) {
      if (key.startsWith(id + '|')) delete window.__mediaTimeMaps[key];
    }
  }
  if (node) {
    const canvas = node.querySelector('canvas');
    if (canvas && sharedRenderer) canvas.remove();
    node.remove();
  }
}

function newContainer(id) {
  const node = document.createElement('div');
  node.className = 'composition';
  node.setAttribute('data-composition-id', id);
  return node;
}

// Replaces some compositions of a page that is ready, in place, with the same steps a page load
// takes for them. `plan.order`: every composition the page must show, in order, each
// {id, start, duration} (start and duration as the page text spells them); `plan.build`: the
// configuration of each composition to build from scratch, by id ({postFX, background, elements,
// textDragAxis, camera, lighting, timeline}, each when it has one). Compositions in neither go.
// Answers {built, failed}: the ids built, and those whose stage could not be set up.
async function replaceCompositions(plan) {
  if (window.__pwElementsReady !== true) throw new Error('the page is still being built');
  if (replacing) throw new Error('another replacement is running');
  if (!plan || !Array.isArray(plan.order) || plan.order.length === 0) throw new Error('no compositions to show');
  replacing = true;
  noteEdit();
  try {
    const build = plan.build || {};
    const existingNodes = Array.from(document.querySelectorAll('[data-composition-id]'));
    const existing = existingNodes.map((node) => node.getAttribute('data-composition-id'));
    const order = plan.order.map((entry) => String(entry.id));
    const steps = replacementSteps(existing, order, Object.keys(build));
    const last = existingNodes[existingNodes.length - 1];
    const anchor = last ? last.nextSibling : null;
    const parent = last ? last.parentNode : document.body;
    const canvas = sharedRenderer ? existingNodes.map((n) => n.querySelector('canvas')).find((c) => c) : null;

    if (typeof window.__deselectElement === 'function') window.__deselectElement();
    if (typeof window.__clearHighlight === 'function') window.__clearHighlight();
    for (const id of steps.takeDown) {
      preparation.forget(id);
      takeDownComposition(id, existingNodes[existing.indexOf(id)]);
    }

    for (const id of steps.build) {
      const config = build[id] || {};
      for (const [name, global] of Object.entries(COMPOSITION_GLOBALS)) {
        if (config[name] === undefined) continue;
        if (!window[global]) window[global] = {};
        window[global][id] = config[name];
      }
    }

    const containers = {};
    for (const node of document.querySelectorAll('[data-composition-id]')) containers[node.getAttribute('data-composition-id')] = node;
    let total = 0;
    for (const entry of plan.order) {
      const id = String(entry.id);
      const node = containers[id] || newContainer(id);
      containers[id] = node;
      node.setAttribute('data-start', String(entry.start));
      node.setAttribute('data-duration', String(entry.duration));
      total += Number(entry.duration) || 0;
      parent.insertBefore(node, anchor && anchor.parentNode === parent ? anchor : null);
    }
    // The one canvas lives in some composition; the first one holds it until a scene draws.
    const first = containers[order[0]];
    if (canvas && !canvas.isConnected) first.insertBefore(canvas, first.firstChild);
    makePlaceholderTimelines();
    window.__projectDuration = total;

    const built = [];
    const failed = [];
    for (const id of steps.build) {
      await yieldToPage();
      if (await buildComposition(id, containers[id], -1)) built.push(id);
      else failed.push(id);
    }
    runTimelineScripts(steps.build);
    // Effect chains the taken-down compositions left and the new ones did not take up go now.
    if (typeof window.__pwReleaseIdleEffects === 'function') window.__pwReleaseIdleEffects();
    console.log(PREFIX + ' replaced ' + steps.build.length + ' of ' + order.length + ' compositions');
    // The seek that shows a new composition comes right after: it draws first, and a composition
    // it shows is not prepared off-screen any more.
    noteEdit();
    prepareHiddenStages(built);
    return { built, failed, removed: steps.takeDown.filter((id) => !order.includes(id)) };
  } finally {
    replacing = false;
  }
}

async function restyleElement(spec) {
  noteEdit();
  if (!spec || !spec.key) return false;
  const node = addedNode(document, spec.key);
  if (!node) return false;
  if (spec.kind === 'logo') await applyLogo(node, spec);
  else applyText(node, spec);
  if (typeof window.__refreshSelectionOverlay === 'function') window.__refreshSelectionOverlay();
  return true;
}

function previewStyle(key, style) {
  noteEdit();
  if (!style || typeof key !== 'string') return false;
  const node = addedNode(document, key);
  if (!node) return false;
  for (const [name, value] of previewStyleChanges(style)) node.style[name] = value;
  if (typeof window.__refreshSelectionOverlay === 'function') window.__refreshSelectionOverlay();
  return true;
}

async function start() {
  // GSAP is injected before the document has its root element, and its CSS plug-in keeps the
  // root it saw then (none): measuring an element of a hidden composition, which it does by
  // moving the element under that root for a moment, then throws. Show it the root now.
  if (window.gsap && window.CSSPlugin && typeof window.CSSPlugin.register === 'function') window.CSSPlugin.register();
  if (window.gsap) gsap.registerEase('pwMinJerk', minJerk);
  makePlaceholderTimelines();
  startSharedRenderer();
  await waitForProject();
  await buildAll();
}

// The renderer (its GL context and backend) is set up while the page waits for the project's
// timelines, in the first composition, where the first stage would set it up.
function startSharedRenderer() {
  const first = document.querySelector('[data-composition-id]');
  if (!first || sharedRenderer) return;
  const { width, height } = pageSize();
  // A failure is reported where it happens and thrown again to the stage that awaits it.
  stageRenderer(first.getAttribute('data-composition-id'), first, width, height).catch(() => {});
}

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  window.__pwElementsReady = false;
  window.__pwElementsBuilt = 0;
  window.__pwRestyleElement = restyleElement;
  window.__pwPreviewStyle = previewStyle;
  window.__pwReplaceCompositions = replaceCompositions;
  window.__pwNoteEdit = noteEdit;
  if (!window.__glbCache) window.__glbCache = {};
  start();
}
