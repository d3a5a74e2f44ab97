// The callout page module: lifts a rectangular region of a media element's screen out of the
// frame. The rest of the frame is dimmed, the screen blurred, desaturated and dimmed, and the
// region reappears above the screen on a white rounded card with a traced border and a glow.
// Imported by the post-processing and media module and the screen-content module, which call
// the five exported functions. The pure layout rules are exported for node's test runner.
import * as THREE from 'three/webgpu';
import {
  Fn, float, vec2, vec3, vec4, uniform, uv, texture, mix, dot, smoothstep, fwidth, length, abs, max, min,
  atan, fract, materialColor,
} from 'three/tsl';

export const CALLOUT_DEFAULTS = Object.freeze({
  engagement: 0, trace: 0, rise: 0,
  u0: 0.3, v0: 0.35, u1: 0.7, v1: 0.6,
  zoom: 1.05, dim: 0.8, glow: 0.2, radius: 0.2,
});

export const TUNING = Object.freeze({
  screenDimScale: 0.82, screenDesatScale: 0.64, blurLag: 0.08, blurPyramidLevels: 3, blurSoftness: 0.65,
  padFrac: 0.05, matteOpacity: 1, borderWidthFrac: 0.02, borderGapFrac: 0.025, borderOpacity: 1,
  cardOverscan: 1.12, traceFeather: 0.02, liftFrac: 0.0375, liftBaseFrac: 0.004, glowScale: 1.26,
  glowSpreadFrac: 0.16, glowOvershoot: 1.15, cardInEnd: 0.4, contentInEnd: 0.1, contentRadiusShare: 0.85,
});

function clamp01(value) {
  return Math.min(1, Math.max(0, value));
}

function valueOf(state, key) {
  const v = state ? state[key] : undefined;
  return typeof v === 'number' && Number.isFinite(v) ? v : CALLOUT_DEFAULTS[key];
}

// The region as sorted fractions, at least 0.02 wide and high (widened to the right and down).
export function calloutRegion(state) {
  let u0 = clamp01(valueOf(state, 'u0'));
  let v0 = clamp01(valueOf(state, 'v0'));
  let u1 = clamp01(valueOf(state, 'u1'));
  let v1 = clamp01(valueOf(state, 'v1'));
  if (u1 < u0) [u0, u1] = [u1, u0];
  if (v1 < v0) [v0, v1] = [v1, v0];
  u1 = Math.max(u1, u0 + 0.02);
  v1 = Math.max(v1, v0 + 0.02);
  return { u0, v0, u1, v1, rw: u1 - u0, rh: v1 - v0, pu: (u0 + u1) / 2, pv: (v0 + v1) / 2 };
}

// The glow envelope: up to 1.15 at engagement 0.7, settling to 1 at full engagement.
export function glowEnvelope(e) {
  const T = TUNING;
  return e < 0.7 ? e / 0.7 * T.glowOvershoot : T.glowOvershoot - (T.glowOvershoot - 1) * (e - 0.7) / 0.3;
}

// A device screen shows only a window of its content (fractions u0..u1, v0..v1 of it) at the
// screen's own aspect. The region speaks of what the screen shows: it is placed on the screen
// as it stands, and its content is sampled through that window. On a flat screen, or without a
// window, the region's fractions are the content's own.
export function sampledRegion(region, mapping, window) {
  const own = { u0: region.u0, u1: region.u1, v0: region.v0, v1: region.v1 };
  if (!window || mapping.isFlat) return own;
  const du = window.u1 - window.u0;
  const dv = window.v1 - window.v0;
  if (!(du > 0 && dv > 0)) return own;
  return {
    u0: window.u0 + region.u0 * du, u1: window.u0 + region.u1 * du,
    v0: window.v0 + region.v0 * dv, v1: window.v0 + region.v1 * dv,
  };
}

// Everything one sync puts into a controller's uniforms and quads, for a screen mapping
// {isFlat, w, h, cx, cy, cz, longEdge}, the controller's mode and the window of the content
// its screen shows (see sampledRegion).
export function calloutLayout(state, mapping, mode, window = null) {
  const T = TUNING;
  let e = clamp01(valueOf(state, 'engagement'));
  if (mode === 'none') e = 0;
  const active = e > 0.001;
  const region = calloutRegion(state);
  const dim = clamp01(valueOf(state, 'dim'));
  const rise = clamp01(valueOf(state, 'rise'));
  const Z = 1 + (Math.max(1, valueOf(state, 'zoom')) - 1) * rise;
  const C = region.rw * mapping.w * Z;
  const Ch = region.rh * mapping.h * Z;
  const m = T.padFrac * Math.min(C, Ch) * clamp01(e / T.cardInEnd);
  const P = C + 2 * m;
  const Ph = Ch + 2 * m;
  const L = (T.liftBaseFrac + T.liftFrac * rise) * mapping.longEdge;
  const g = 0.05 * L + 1e-6;
  const place = (lift) => (mapping.isFlat
    ? [(region.pu - 0.5) * mapping.w, (0.5 - region.pv) * mapping.h, lift]
    : [mapping.cx - (region.pu - 0.5) * mapping.w, mapping.cy - lift, mapping.cz + (region.pv - 0.5) * mapping.h]);
  const f = active ? 1 : 1e-4;
  const scale = (sx, sy) => [Math.max(sx, 1e-6) * f, Math.max(sy, 1e-6) * f, 1];
  const R = Math.min(0.5, Math.max(0, valueOf(state, 'radius')));
  const X = C / Math.max(1e-6, Ch);
  const K = P / Math.max(1e-6, Ph);
  const F = Math.min(K, 1);
  const G = clamp01(valueOf(state, 'glow'));
  const sampled = sampledRegion(region, mapping, window);
  return {
    active,
    uMix: clamp01((e - T.blurLag) / (1 - T.blurLag)),
    uSDim: e * dim,
    uFrameDim: 1 - e * dim,
    region,
    quads: {
      glow: { position: place(L - 2 * g), scale: scale(P * T.glowScale, Ph * T.glowScale) },
      card: { position: place(L - g), scale: scale(P * T.cardOverscan, Ph * T.cardOverscan) },
      content: { position: place(L), scale: scale(C, Ch) },
    },
    uniforms: {
      uU0: sampled.u0, uU1: sampled.u1, uV0: sampled.v0, uV1: sampled.v1,
      uContentAspect: X,
      uCardAspect: K,
      uGlowAspect: K,
      uContentRadius: R * T.contentRadiusShare * Math.min(X, 1),
      uCardRadius: R * F / T.cardOverscan,
      uBorderHalf: T.borderWidthFrac * 0.5 * F / T.cardOverscan,
      uBorderOffset: (T.borderGapFrac + T.borderWidthFrac * 0.5) * F / T.cardOverscan,
      uGlowRadius: R * F / T.glowScale,
      uGlowSpread: T.glowSpreadFrac * F / T.glowScale,
      uContentOpacity: active ? clamp01(e / T.contentInEnd) : 0,
      uCardOpacity: active ? clamp01(e / T.cardInEnd) : 0,
      uTrace: clamp01(valueOf(state, 'trace')) * 1.04,
      uGlowOpacity: active ? Math.min(1.2, Math.max(0, G * glowEnvelope(e))) : 0,
    },
    magnification: Z,
  };
}

// ---- Page side ------------------------------------------------------------------------------

const PREFIX = '[Plinkwave Callout]';
const LUMA = [0.2126, 0.7152, 0.0722];

// The modules that import this one get their own copy of it (each imports it relative to its
// own URL), so the installed controllers and the placeholder live in one page-wide place.
function shared() {
  if (!window.__pwCalloutShared) window.__pwCalloutShared = { controllers: [], placeholder: null };
  return window.__pwCalloutShared;
}

function placeholderTexture() {
  const s = shared();
  if (!s.placeholder) {
    s.placeholder = new THREE.DataTexture(new Uint8Array([0, 0, 0, 255]), 1, 1, THREE.RGBAFormat);
    s.placeholder.colorSpace = THREE.SRGBColorSpace;
    s.placeholder.needsUpdate = true;
  }
  return s.placeholder;
}

function messageOf(error) {
  return (error && error.message) || String(error);
}

function materialsOf(mesh) {
  if (!mesh || !mesh.material) return [];
  return Array.isArray(mesh.material) ? mesh.material : [mesh.material];
}

// Rounded-rectangle distance on a unit quad: aspect A, radius r, inset s (units of its height).
function roundedDistance(A, r, s) {
  const n = vec2(A.mul(0.5 * s), float(0.5 * s));
  const p = uv().sub(0.5).mul(vec2(A, 1));
  const q = abs(p).sub(n.sub(r));
  return length(max(q, 0)).add(min(max(q.x, q.y), 0)).sub(r);
}

function coverage(d) {
  const a = max(fwidth(d), 1e-5);
  return float(1).sub(smoothstep(a.negate(), a, d));
}

function quadMaterial(order) {
  const material = new THREE.MeshBasicNodeMaterial({ color: 0xffffff, transparent: true, depthWrite: false });
  material.toneMapped = false;
  return { material, order };
}

function quadMesh(material, order, onDevice) {
  const mesh = new THREE.Mesh(new THREE.PlaneGeometry(1, 1), material);
  mesh.renderOrder = order;
  mesh.frustumCulled = false;
  if (onDevice) mesh.rotation.x = Math.PI / 2;
  mesh.scale.set(1e-4, 1e-4, 1);
  return mesh;
}

function screenMapping(screen) {
  const data = screen.userData || {};
  if (data.flatPlane) {
    const w = data.planeWidth || 1;
    const h = data.planeHeight || 1;
    return { isFlat: true, w, h, cx: 0, cy: 0, cz: 0, longEdge: Math.max(w, h) };
  }
  const geometry = screen.geometry;
  if (!geometry.boundingBox) geometry.computeBoundingBox();
  const box = geometry.boundingBox;
  const c = box.getCenter(new THREE.Vector3());
  const w = box.max.x - box.min.x;
  const h = box.max.z - box.min.z;
  return { isFlat: false, w, h, cx: c.x, cy: c.y, cz: c.z, longEdge: Math.max(w, h) };
}

function installFrameDim(controller, root) {
  controller.uFrameDim = uniform(1);
  root.traverse((node) => {
    if (!node.isMesh || node === controller.screenMesh || node.name === 'pw-shadow') return;
    for (const m of materialsOf(node)) {
      if (!m || (m.userData && m.userData.pwCalloutDim)) continue;
      m.colorNode = materialColor.mul(vec4(vec3(controller.uFrameDim), 1));
      m.userData.pwCalloutDim = true;
      m.needsUpdate = true;
    }
  });
}

function installQuads(controller) {
  const screen = controller.screenMesh;
  const mapping = screenMapping(screen);
  const onDevice = !mapping.isFlat;
  const u = {
    uU0: uniform(0.3), uU1: uniform(0.7), uV0: uniform(0.35), uV1: uniform(0.6),
    uContentAspect: uniform(1), uContentRadius: uniform(0.05), uContentOpacity: uniform(0),
    uCardAspect: uniform(1), uCardRadius: uniform(0.06), uCardOpacity: uniform(0),
    uBorderHalf: uniform(0.007), uBorderOffset: uniform(0.03), uTrace: uniform(0),
    uGlowAspect: uniform(1), uGlowRadius: uniform(0.05), uGlowSpread: uniform(0.1), uGlowOpacity: uniform(0),
  };
  const srcNode = texture(placeholderTexture());

  const content = quadMaterial(903).material;
  content.colorNode = Fn(() => {
    const q = uv();
    const su = onDevice ? mix(u.uU1, u.uU0, q.x) : mix(u.uU0, u.uU1, q.x);
    const sv = onDevice ? mix(u.uV0, u.uV1, q.y) : mix(u.uV1, u.uV0, q.y);
    return vec4(srcNode.sample(vec2(su, sv)).rgb, 1);
  })();
  content.opacityNode = coverage(roundedDistance(u.uContentAspect, u.uContentRadius, 1)).mul(u.uContentOpacity);

  const card = quadMaterial(902).material;
  card.opacityNode = Fn(() => {
    const s = roundedDistance(u.uCardAspect, u.uCardRadius, 1 / TUNING.cardOverscan);
    const a = max(fwidth(s), 1e-5);
    const fill = coverage(s).mul(TUNING.matteOpacity);
    const k = onDevice ? -1 : 1;
    const D = uv().sub(0.5).mul(vec2(u.uCardAspect.mul(k), k));
    const turn = fract(atan(D.x, D.y).div(2 * Math.PI));
    const traced = float(1).sub(smoothstep(u.uTrace.sub(TUNING.traceFeather), u.uTrace, turn));
    const ring = float(1).sub(smoothstep(u.uBorderHalf.sub(a), u.uBorderHalf.add(a), abs(s.sub(u.uBorderOffset))))
      .mul(TUNING.borderOpacity).mul(traced);
    return max(fill, ring).mul(u.uCardOpacity);
  })();

  const glow = quadMaterial(901).material;
  glow.opacityNode = float(1).sub(smoothstep(0, u.uGlowSpread, roundedDistance(u.uGlowAspect, u.uGlowRadius, 1 / TUNING.glowScale)))
    .mul(u.uGlowOpacity);

  const group = new THREE.Group();
  group.name = 'pw-callout-root';
  const quads = {
    glow: quadMesh(glow, 901, onDevice),
    card: quadMesh(card, 902, onDevice),
    content: quadMesh(content, 903, onDevice),
  };
  group.add(quads.glow, quads.card, quads.content);
  screen.add(group);
  controller.callout = Object.assign({ mapping, group, srcNode, blurredFor: null }, quads, u);
}

export function installCallout(controller, root, handle) {
  if (handle && handle.objects && !handle.objects['pw-callout']) handle.objects['pw-callout'] = { ...CALLOUT_DEFAULTS };
  if (!controller) return;
  if (typeof window !== 'undefined' && root && controller.screenMesh) {
    try {
      installFrameDim(controller, root);
    } catch (e) {
      console.warn(PREFIX + ' frame dim install failed:', messageOf(e));
    }
    try {
      installQuads(controller);
    } catch (e) {
      controller.callout = null;
      console.warn(PREFIX + ' quad install failed:', messageOf(e));
    }
  }
  const list = typeof window !== 'undefined' ? shared().controllers : localControllers;
  if (!list.includes(controller)) list.push(controller);
}

const localControllers = [];

export function installCalloutCrossfade(controller) {
  const c = controller && controller.callout;
  const mat = controller && controller.mat;
  if (!c || !mat || (mat.userData && mat.userData.pwCrossfade)) return;
  if (!c.uMix) c.uMix = uniform(0);
  if (!c.uSDim) c.uSDim = uniform(0);
  if (!c.blurTexNode) c.blurTexNode = texture(c.blurCTex || placeholderTexture(), uv());
  const isFlat = c.mapping.isFlat;
  mat.colorNode = Fn(() => {
    const base = materialColor;
    let color = mix(base.rgb, c.blurTexNode.rgb, c.uMix);
    const luma = dot(color, vec3(LUMA[0], LUMA[1], LUMA[2]));
    color = mix(color, vec3(luma, luma, luma), c.uSDim.mul(TUNING.screenDesatScale));
    color = color.mul(float(1).sub(c.uSDim.mul(TUNING.screenDimScale)));
    return vec4(color, isFlat ? base.a : float(1));
  })();
  mat.userData.pwCrossfade = true;
  mat.needsUpdate = true;
}

function sourceSize(source, controller) {
  const w = source.width || source.naturalWidth || controller.capW || 512;
  const h = source.height || source.naturalHeight || controller.capH || 512;
  return { w, h };
}

function blurCanvas(w, h) {
  const canvas = document.createElement('canvas');
  canvas.width = w;
  canvas.height = h;
  const ctx = canvas.getContext('2d');
  ctx.imageSmoothingEnabled = true;
  ctx.imageSmoothingQuality = 'high';
  return { canvas, ctx };
}

function makeBlurredCopy(controller, source, key) {
  const c = controller.callout;
  if (!c) return;
  const { w, h } = sourceSize(source, controller);
  const outW = Math.max(32, Math.round(w / 4));
  const outH = Math.max(32, Math.round(h / 4));
  if (!c.blurOut || c.blurOut.canvas.width !== outW || c.blurOut.canvas.height !== outH) {
    c.blurChain = [];
    let cw = w;
    let ch = h;
    for (let i = 0; i < TUNING.blurPyramidLevels; i += 1) {
      cw = Math.max(16, Math.round(cw / 2));
      ch = Math.max(16, Math.round(ch / 2));
      c.blurChain.push(blurCanvas(cw, ch));
    }
    c.blurOut = blurCanvas(outW, outH);
    if (c.blurCTex) c.blurCTex.dispose();
    const tex = new THREE.CanvasTexture(c.blurOut.canvas);
    tex.colorSpace = THREE.SRGBColorSpace;
    tex.flipY = false;
    tex.minFilter = THREE.LinearFilter;
    tex.magFilter = THREE.LinearFilter;
    tex.generateMipmaps = false;
    c.blurCTex = tex;
  }
  const chain = c.blurChain;
  let previous = source;
  for (const level of chain) {
    level.ctx.clearRect(0, 0, level.canvas.width, level.canvas.height);
    level.ctx.drawImage(previous, 0, 0, level.canvas.width, level.canvas.height);
    previous = level.canvas;
  }
  const out = c.blurOut;
  out.ctx.globalAlpha = 1;
  out.ctx.drawImage(chain[chain.length - 1].canvas, 0, 0, out.canvas.width, out.canvas.height);
  out.ctx.globalAlpha = 1 - TUNING.blurSoftness;
  out.ctx.drawImage(chain[chain.length - 2].canvas, 0, 0, out.canvas.width, out.canvas.height);
  out.ctx.globalAlpha = 1;
  c.blurCTex.needsUpdate = true;
  if (c.blurTexNode) c.blurTexNode.value = c.blurCTex;
  c.blurredFor = key;
  c.blurCount = (c.blurCount || 0) + 1;
}

export function calloutContentChanged(controller, tex) {
  const c = controller && controller.callout;
  if (!c || !tex) return;
  c.srcNode.value = tex;
  if (!tex.image) return;
  try {
    makeBlurredCopy(controller, tex.image, null);
  } catch (e) {
    // The previous blurred copy stays.
  }
}

function stateOf(controller) {
  const handle = controller.handle;
  return handle && handle.objects ? handle.objects['pw-callout'] : null;
}

export function updateCalloutBlur(controller) {
  const c = controller && controller.callout;
  if (!c) return;
  const state = stateOf(controller);
  if (!state || !(valueOf(state, 'engagement') > 0.001)) return;
  let source = null;
  let key = null;
  if (controller.mode === 'video' && controller.canvas) {
    source = controller.canvas;
    key = controller.lastIdx + '|' + controller.lastCursorKey;
  } else if (controller.mode === 'image' && controller.mat && controller.mat.map && controller.mat.map.image) {
    source = controller.mat.map.image;
    key = 'still';
  }
  if (!source || key === c.blurredFor) return;
  try {
    makeBlurredCopy(controller, source, key);
  } catch (e) {
    // The previous blurred copy stays.
  }
}

function applyLayout(controller, state) {
  const c = controller.callout;
  installCalloutCrossfade(controller);
  const screen = controller.screenMesh;
  if (c.mapping.isFlat && screen && screen.userData) {
    if (screen.userData.planeWidth) c.mapping.w = screen.userData.planeWidth;
    if (screen.userData.planeHeight) c.mapping.h = screen.userData.planeHeight;
    c.mapping.longEdge = Math.max(c.mapping.w, c.mapping.h);
  }
  const layout = calloutLayout(state, c.mapping, controller.mode, controller.contentWindow);
  if (c.uMix) c.uMix.value = layout.uMix;
  if (c.uSDim) c.uSDim.value = layout.uSDim;
  if (controller.uFrameDim) controller.uFrameDim.value = layout.uFrameDim;
  for (const name of ['glow', 'card', 'content']) {
    const q = layout.quads[name];
    c[name].position.set(q.position[0], q.position[1], q.position[2]);
    c[name].scale.set(q.scale[0], q.scale[1], q.scale[2]);
  }
  for (const [name, value] of Object.entries(layout.uniforms)) c[name].value = value;
}

export function syncCalloutRig(compositionId, objects) {
  const state = objects ? objects['pw-callout'] : null;
  if (!state || typeof window === 'undefined') return;
  for (const controller of shared().controllers) {
    if (controller.compositionId !== compositionId || !controller.callout) continue;
    applyLayout(controller, state);
  }
}
