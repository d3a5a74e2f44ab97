// The 3D half of the elements module: builds the stage objects of "model3D" and "media" element
// specs. A media element shows its content on the screen of a device model (a GLB file such as the
// built-in phone) or on a flat rounded rectangle with an optional soft drop shadow. The device model
// is adapted to the element's frame: camera hardware hidden or cut away, screen glass hidden,
// colourway or clay finish applied, and wrapped in an upright, scaled group that framing places.
// The pure rules are exported for node's test runner; the page part runs only in a page.
import * as THREE from 'three/webgpu';

const PREFIX = '[Plinkwave Elements]';

export const DEFAULT_MODEL_URL = 'plinkwave-asset://iPhone17ProMax-optimized.glb';
export const DEFAULT_VISIBLE_HEIGHT = 2 * 0.35 * Math.tan(25 * Math.PI / 180);
export const FLAT_DEFAULT_ASPECT = 540 / 1170;
export const FLAT_DEFAULT_HEIGHT = 0.25;
export const FLAT_COLOR = 0x111111;

// Two layers each; offsets and blur in fractions of the visible height.
export const SHADOW_PRESETS = Object.freeze({
  subtle: Object.freeze([
    Object.freeze({ offsetX: 0, offsetY: -0.0065, blur: 0.0135, opacity: 0.15 }),
    Object.freeze({ offsetX: 0, offsetY: 0, blur: 0.009, opacity: 0.07 }),
  ]),
  intense: Object.freeze([
    Object.freeze({ offsetX: 0, offsetY: -0.014, blur: 0.023, opacity: 0.3 }),
    Object.freeze({ offsetX: 0, offsetY: 0, blur: 0.015, opacity: 0.13 }),
  ]),
});

// ---- Pure rules --------------------------------------------------------------------------------

function isNum(value) {
  return typeof value === 'number' && Number.isFinite(value);
}

function clamp(value, lo, hi) {
  return Math.min(hi, Math.max(lo, value));
}

export function clampCornerRadius(radius) {
  return isNum(radius) ? clamp(radius, 0, 0.5) : 0;
}

// Size of a flat screen: the content's aspect (540/1170 without a size) at the framing's plane
// height (0.25 without one).
export function flatScreenSize(content, framing) {
  const c = content || {};
  const aspect = isNum(c.width) && isNum(c.height) && c.width > 0 && c.height > 0 ? c.width / c.height : FLAT_DEFAULT_ASPECT;
  const f = framing || {};
  const h = isNum(f.planeHeight) && f.planeHeight > 0 ? f.planeHeight : FLAT_DEFAULT_HEIGHT;
  return { w: h * aspect, h, aspect };
}

// The drop shadow of a w × h screen with corner radius ρ (fraction of the short edge) on a stage
// whose visible plane is W × V. Null when the preset is unknown.
export function shadowLayout(w, h, radius, preset, visibleHeight, visibleWidth) {
  const layers = SHADOW_PRESETS[preset];
  if (!layers) return null;
  const V = isNum(visibleHeight) && visibleHeight > 0 ? visibleHeight : DEFAULT_VISIBLE_HEIGHT;
  const W = isNum(visibleWidth) && visibleWidth > 0 ? visibleWidth : V * 16 / 9;
  const s = Math.min(w, h);
  const fill = Math.min(w / W, h / V);
  const t = clamp((fill - 0.55) / 0.35, 0, 1);
  const e = t * t * (3 - 2 * t);
  const g = 1 + 0.6 * e;
  const c = Math.min(1, 0.35 * s / Math.max(layers[0].blur * V * g, 1e-9));
  const out = layers.map((layer, i) => {
    const k = (i === 0 ? g : 1) * c;
    const a = i === 0 ? layer.opacity : layer.opacity * (1 - e);
    return {
      offsetX: layer.offsetX * V * k,
      offsetY: layer.offsetY * V * k,
      sigma: layer.blur * V * k,
      opacity: 1 - Math.pow(1 - a, 2.2),
    };
  });
  let mx = 0;
  let my = 0;
  for (const l of out) {
    mx = Math.max(mx, Math.abs(l.offsetX) + 2 * l.sigma);
    my = Math.max(my, Math.abs(l.offsetY) + 2 * l.sigma);
  }
  return {
    layers: out, e, g, c,
    planeWidth: w + 2 * mx,
    planeHeight: h + 2 * my,
    cornerRadius: clampCornerRadius(radius) * s,
    z: -0.005 * h,
  };
}

// True when all three corners lie in the cutout box (model units of the mesh).
export function cornerInBox(x, y, z, box) {
  return x >= box.minX && x <= box.maxX && z >= box.minZ && z <= box.maxZ && y <= box.maxY;
}

// The triangle index without the triangles whose three corners lie in the box.
export function cutTriangles(positions, index, box) {
  const kept = [];
  let removed = 0;
  const inside = (i) => cornerInBox(positions[3 * i], positions[3 * i + 1], positions[3 * i + 2], box);
  for (let t = 0; t + 2 < index.length; t += 3) {
    const a = index[t];
    const b = index[t + 1];
    const c = index[t + 2];
    if (inside(a) && inside(b) && inside(c)) removed += 1;
    else kept.push(a, b, c);
  }
  return { index: kept, removed };
}

// The clay colour of a colourway id: the one with that id, else the first; null without any.
export function pickClayColor(entry, colorwayID) {
  const clay = (entry && Array.isArray(entry.clay)) ? entry.clay : [];
  return clay.find((c) => c && c.id === colorwayID) || clay[0] || null;
}

// The realistic colourway of that id, or null (the model's own colours stay).
export function pickColorway(entry, colorwayID) {
  const list = (entry && Array.isArray(entry.realistic)) ? entry.realistic : [];
  return list.find((c) => c && c.id === colorwayID) || null;
}

// The drift warning when a measured size is more than 2% off the catalogue's; null otherwise.
export function metricsDrift(catalogID, size, metrics) {
  const raw = [metrics.rawX, metrics.rawY, metrics.rawZ];
  const off = size.some((v, i) => Math.abs(v - raw[i]) > 0.02 * (raw[i] === 0 ? 1e-6 : Math.abs(raw[i])));
  if (!off) return null;
  return PREFIX + ' device GLB "' + (catalogID || '?') + '" measures (' + size.map((v) => v.toFixed(4)).join(',') +
    ') but FrameCatalog metrics say (' + raw.join(',') + ') — re-measure the catalog row (Docs/2026-07-Media-Framing-Plan.md §2)';
}

export function wrapperScaleOf(framing) {
  return framing && isNum(framing.wrapperScale) && framing.wrapperScale !== 0 ? framing.wrapperScale : 1;
}

// ---- Page part ---------------------------------------------------------------------------------

function quoted(text) {
  return '"' + text + '"';
}

function messageOf(error) {
  return (error && error.message) || String(error);
}

function materialsOf(mesh) {
  if (!mesh.material) return [];
  return Array.isArray(mesh.material) ? mesh.material : [mesh.material];
}

function lower(name) {
  return String(name || '').toLowerCase();
}

function forEachMesh(root, fn) {
  root.traverse((node) => {
    if (node.isMesh) fn(node);
  });
}

function glbBytes(url) {
  if (!window.__glbCache) window.__glbCache = {};
  const cache = window.__glbCache;
  if (!cache[url]) {
    cache[url] = fetch(url).then(async (response) => {
      if (!response.ok) throw new Error('GLB fetch failed (' + response.status + '): ' + url);
      return response.arrayBuffer();
    });
    cache[url].catch(() => {
      if (window.__glbCache) delete window.__glbCache[url];
    });
  }
  return cache[url];
}

let loaderClass = null;

async function gltfLoader() {
  if (!loaderClass) loaderClass = (await import('three-gltf-loader')).GLTFLoader;
  return new loaderClass();
}

export async function loadModel(url) {
  const bytes = await glbBytes(url);
  const loader = await gltfLoader();
  const gltf = await loader.parseAsync(bytes.slice(0), '');
  const scene = gltf.scene;
  const centre = new THREE.Box3().setFromObject(scene).getCenter(new THREE.Vector3());
  // Half a turn about z after centring: the position carries the turned centre.
  scene.rotation.z = -Math.PI;
  scene.position.copy(centre.applyEuler(scene.rotation)).negate();
  const model = new THREE.Group();
  model.add(scene);
  return model;
}

function applyTransmissive(root) {
  forEachMesh(root, (mesh) => {
    for (const m of materialsOf(mesh)) {
      if (m.transmission > 0 && m.color) m.color.set(0xffffff);
    }
  });
}

function hideGlass(root, frame) {
  if (frame.showsScreenGlass === true) return;
  forEachMesh(root, (mesh) => {
    if (lower(mesh.name) === 'glass') mesh.visible = false;
  });
}

function applyCameraHardware(root, frame) {
  if (frame.showsCameraHardware === true) return;
  const id = frame.catalogID;
  const entry = (window.__frameCameraHardware || {})[id];
  if (!entry) return;
  const hide = Array.isArray(entry.hide) ? entry.hide : [];
  const cut = entry.cut || null;
  const cutMats = cut && Array.isArray(cut.mats) ? cut.mats : [];
  let hidden = 0;
  let removed = 0;
  forEachMesh(root, (mesh) => {
    const names = materialsOf(mesh).map((m) => m.name);
    if (names.some((n) => hide.includes(n))) {
      mesh.visible = false;
      hidden += 1;
      return;
    }
    if (!cut || !names.some((n) => cutMats.includes(n))) return;
    const geometry = mesh.geometry;
    const position = geometry && geometry.getAttribute('position');
    const index = geometry && geometry.getIndex();
    if (!position || !index) return;
    const result = cutTriangles(position.array, index.array, cut);
    if (result.removed === 0) return;
    if (!mesh.userData.pwOriginalIndex) mesh.userData.pwOriginalIndex = index;
    geometry.setIndex(result.index);
    removed += result.removed;
  });
  if (hide.length > 0 && hidden === 0) {
    console.warn(PREFIX + ' camera-hardware hide for ' + quoted(id) + ' matched no meshes — GLB material names drifted from FrameCatalog?');
  }
  if (cut && removed === 0) {
    console.warn(PREFIX + ' camera-hardware cutout for ' + quoted(id) + ' caught no triangles — GLB geometry drifted from the FrameCatalog box?');
  }
}

function applyColorway(root, frame) {
  const entry = (window.__frameColorways || {})[frame.catalogID];
  if (!entry) return;
  if (frame.finish === 'clay') {
    const clay = pickClayColor(entry, frame.colorwayID);
    if (!clay) return;
    const material = new THREE.MeshStandardMaterial({ color: new THREE.Color(clay.color), metalness: 0, roughness: 0.7, side: THREE.DoubleSide });
    forEachMesh(root, (mesh) => {
      if (lower(mesh.name) === 'display') return;
      mesh.userData.pwOriginalMaterial = mesh.material;
      if (materialsOf(mesh).some((m) => m.transmission > 0)) {
        mesh.visible = false;
        mesh.userData.pwClayHidden = true;
      } else {
        mesh.material = material;
      }
    });
    return;
  }
  const colorway = pickColorway(entry, frame.colorwayID);
  if (!colorway || !Array.isArray(colorway.assign) || colorway.assign.length === 0) return;
  const all = [];
  forEachMesh(root, (mesh) => {
    for (const m of materialsOf(mesh)) if (!all.includes(m)) all.push(m);
  });
  for (const assignment of colorway.assign) {
    const matched = all.filter((m) => m.name === assignment.mat);
    for (const m of matched) {
      if (m.color) m.color.set(assignment.color);
      if (isNum(assignment.metalness)) m.metalness = assignment.metalness;
      if (isNum(assignment.roughness)) m.roughness = assignment.roughness;
      m.needsUpdate = true;
    }
    if (matched.length === 0) {
      console.warn(PREFIX + ' colorway ' + quoted(colorway.id) + ' assignment ' + quoted(assignment.mat) + ' matched no materials — GLB names drifted from FrameCatalog?');
    }
  }
}

function applyFitWrapper(model, frame, framing) {
  const metrics = (window.__frameMetrics || {})[frame.catalogID];
  if (!framing || !metrics || model.children.length === 0) return;
  const child = model.children[0];
  const size = new THREE.Box3().setFromObject(child).getSize(new THREE.Vector3());
  const drift = metricsDrift(frame.catalogID, [size.x, size.y, size.z], metrics);
  if (drift) console.warn(drift);
  const wrapper = new THREE.Group();
  wrapper.userData.pwFitWrapper = true;
  wrapper.rotation.set(metrics.rotX || 0, metrics.rotY || 0, metrics.rotZ || 0);
  wrapper.scale.setScalar(wrapperScaleOf(framing));
  model.remove(child);
  wrapper.add(child);
  model.add(wrapper);
}

function flippedPlane(w, h) {
  const geometry = new THREE.PlaneGeometry(w, h);
  const uvs = geometry.getAttribute('uv');
  for (let i = 0; i < uvs.count; i += 1) uvs.setY(i, 1 - uvs.getY(i));
  uvs.needsUpdate = true;
  return geometry;
}

function screenMaterial(w, h, radius) {
  if (typeof window.__makeRoundedScreenMaterial === 'function') {
    const material = window.__makeRoundedScreenMaterial(w, h, radius);
    if (material.color) material.color.set(FLAT_COLOR);
    return material;
  }
  const material = new THREE.MeshBasicMaterial({ color: FLAT_COLOR });
  material.toneMapped = false;
  return material;
}

function makeShadow(w, h, radius, preset, handle) {
  if (typeof window.__makeDropShadowMaterial !== 'function') return null;
  const layout = shadowLayout(w, h, radius, preset, handle && handle.visibleHeight, handle && handle.visibleWidth);
  if (!layout) return null;
  const material = window.__makeDropShadowMaterial(layout.planeWidth, layout.planeHeight, w, h, layout.cornerRadius, layout.layers);
  const mesh = new THREE.Mesh(new THREE.PlaneGeometry(layout.planeWidth, layout.planeHeight), material);
  mesh.name = 'pw-shadow';
  mesh.renderOrder = -1;
  mesh.position.z = layout.z;
  mesh.userData.pwShadowPreset = preset;
  mesh.userData.pwShortEdge = Math.min(w, h);
  return mesh;
}

function buildFlatScreen(spec, frame, handle) {
  const { w, h } = flatScreenSize(spec.content, spec.framing);
  const radius = clampCornerRadius(frame.cornerRadius);
  const mesh = new THREE.Mesh(flippedPlane(w, h), screenMaterial(w, h, radius));
  mesh.name = 'Display';
  Object.assign(mesh.userData, { flatPlane: true, planeWidth: w, planeHeight: h, cornerRadius: radius });
  const group = new THREE.Group();
  if (frame.shadow) {
    const shadow = makeShadow(w, h, radius, frame.shadow, handle);
    if (shadow) group.add(shadow);
  }
  group.add(mesh);
  return group;
}

async function buildDevice(spec, frame) {
  const model = await loadModel(frame.asset);
  applyTransmissive(model);
  hideGlass(model, frame);
  applyCameraHardware(model, frame);
  applyColorway(model, frame);
  if (spec.framing) applyFitWrapper(model, frame, spec.framing);
  return model;
}

function hasStage(handle) {
  return !!(handle && handle.scene && handle.objects);
}

async function buildModel3D(id, container, handle, spec) {
  if (!hasStage(handle)) {
    console.warn(PREFIX + ' no 3D stage available for model ' + quoted(spec.key));
    return;
  }
  if (handle.objects[spec.key]) return;
  const model = await loadModel(typeof spec.asset === 'string' && spec.asset !== '' ? spec.asset : DEFAULT_MODEL_URL);
  if (handle.objects[spec.key]) return;
  handle.scene.add(model);
  handle.objects[spec.key] = model;
  handle.render();
}

async function buildMedia(id, container, handle, spec) {
  if (!hasStage(handle)) {
    console.warn(PREFIX + ' no 3D stage available for media ' + quoted(spec.key));
    return;
  }
  if (handle.objects[spec.key]) return;
  const frame = spec.frame && typeof spec.frame === 'object' ? spec.frame : { style: 'flat' };
  let object = null;
  if (frame.style === 'device' && typeof frame.asset === 'string' && frame.asset !== '') {
    try {
      object = await buildDevice(spec, frame);
    } catch (e) {
      console.warn(PREFIX + ' frame GLB for ' + quoted(spec.key) + ' failed (' + messageOf(e) + ') — falling back to flat');
      object = null;
    }
  }
  if (!object) object = buildFlatScreen(spec, frame, handle);
  if (handle.objects[spec.key]) return;
  handle.scene.add(object);
  handle.objects[spec.key] = object;
  if (typeof window.__initScreenContent === 'function') {
    window.__initScreenContent(object, handle.compositionId || id, spec.key, spec.content || null, handle);
  }
  handle.render();
}

function findDisplay(object) {
  let found = null;
  object.traverse((node) => {
    if (!found && node.isMesh && lower(node.name) === 'display') found = node;
  });
  return found;
}

function refitFlat(display, object, height, handle, compositionId, key) {
  const data = display.userData;
  const oldW = data.planeWidth;
  const oldH = data.planeHeight;
  if (isNum(oldH) && Math.abs(height - oldH) <= 1e-9) return;
  const aspect = isNum(oldW) && isNum(oldH) && oldH > 0 ? oldW / oldH : 1;
  const w = height * aspect;
  const oldGeometry = display.geometry;
  display.geometry = flippedPlane(w, height);
  oldGeometry.dispose();
  const radius = clampCornerRadius(data.cornerRadius);
  if (typeof window.__makeRoundedScreenMaterial === 'function') {
    const old = display.material;
    const material = window.__makeRoundedScreenMaterial(w, height, radius);
    if (old) {
      material.map = old.map || null;
      if (old.color && material.color) material.color.copy(old.color);
      material.side = old.side;
    }
    display.material = material;
    if (typeof window.__pwCursorDevice === 'function') {
      const controller = window.__pwCursorDevice(compositionId, key);
      if (controller) controller.mat = material;
    }
    if (old && old !== material) old.dispose();
  }
  Object.assign(data, { planeWidth: w, planeHeight: height });
  let shadow = null;
  object.traverse((node) => {
    if (!shadow && node.name === 'pw-shadow') shadow = node;
  });
  if (shadow) {
    const preset = shadow.userData.pwShadowPreset;
    const rebuilt = makeShadow(w, height, radius, preset, handle);
    const parent = shadow.parent;
    parent.remove(shadow);
    shadow.geometry.dispose();
    if (shadow.material) shadow.material.dispose();
    if (rebuilt) parent.add(rebuilt);
  }
}

function setMediaFit(id, key, fit) {
  const handle = (window.__plinkwaveScenes || {})[id];
  const object = handle && handle.objects ? handle.objects[key] : null;
  if (!handle || !object || !fit) return false;
  const display = findDisplay(object);
  if (display && display.userData.flatPlane && isNum(fit.planeHeight) && fit.planeHeight > 0) {
    refitFlat(display, object, fit.planeHeight, handle, id, key);
  } else if (isNum(fit.wrapperScale) && fit.wrapperScale > 0) {
    let wrapper = null;
    object.traverse((node) => {
      if (!wrapper && node.userData && node.userData.pwFitWrapper) wrapper = node;
    });
    if (wrapper) wrapper.scale.setScalar(fit.wrapperScale);
  }
  if (isNum(fit.posX)) object.position.x = fit.posX;
  if (isNum(fit.posY)) object.position.y = fit.posY;
  handle.render();
  return true;
}

export const stageBuilders = Object.freeze({ model3D: buildModel3D, media: buildMedia });

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  if (!window.__glbCache) window.__glbCache = {};
  window.__setMediaFit = setMediaFit;
}
