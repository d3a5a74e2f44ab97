// Scene backgrounds: a colour, a picture fitted to the canvas, or the dynamic gradient, put on a
// composition's scene as its background node.
import * as THREE from 'three/webgpu';
import {
  Fn, float, vec2, vec3, uniform, screenUV, floor, hash, mix, smoothstep, cos, sin, dot, texture,
  mx_fractal_noise_float,
} from 'three/tsl';
import { backgroundKind, fitScale, dynamicValues, orDefault } from './plinkwave-postfx-rules.js';
import { quoted, timelineTime } from './plinkwave-canvas.js';

const BG_PREFIX = '[Plinkwave Background]';

const backgroundStates = {};
// One gradient graph per renderer: every dynamic background drawn with it shares one shader
// program (a graph built per composition compiles, from the second one on, to a differently
// ordered shader that links again, seconds in software GL). Each composition's values go
// into the shared uniforms right before it draws.
const dynamicBackgrounds = new WeakMap();
const dynamicValuesById = {};
const colorBackgrounds = {};

function colorFor(id) {
  if (!colorBackgrounds[id]) colorBackgrounds[id] = new THREE.Color(0, 0, 0);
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
export function prepareBackground(id, renderer) {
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

// A colour is the scene's background colour, which each draw clears its target to. As a
// background node it was a sphere drawn over the whole picture after the clear: at a capture's
// supersampled, multisampled size in software GL that draw cost more than the clear.
function showColor(id, scene, color) {
  const background = colorFor(id);
  background.set(color || '#000000');
  scene.backgroundNode = null;
  scene.background = background;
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
export function applyBackground(id, scene, description, aspect, renderer) {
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

// A composition leaving the page takes its background with it.
export function forgetBackground(id) {
  dropBackgroundState(id);
  delete colorBackgrounds[id];
  delete dynamicValuesById[id];
}

// Whether a composition's background may have edges to smooth: a picture, or a gradient's grain.
export function backgroundMayHaveEdges(id) {
  const state = backgroundStates[id];
  return !!(state && (state.dynamic || state.tex));
}
