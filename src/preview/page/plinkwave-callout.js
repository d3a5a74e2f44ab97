// The callout page module: lifts a rectangular region of a media element's screen out of the
// frame. The rest of the frame is dimmed, the screen blurred, desaturated and dimmed, and the
// region reappears above the screen on a white rounded card with a traced border and a glow.
// Imported by the post-processing and media module, which calls the five exported functions.
//
// So far the state object and the layout rules are in place; the quads and materials that draw
// the callout are still to come, so the functions that install them do nothing yet.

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

// Everything one sync puts into a controller's uniforms and quads, for a screen mapping
// {isFlat, w, h, cx, cy, cz, longEdge} and the controller's mode.
export function calloutLayout(state, mapping, mode) {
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
      uU0: region.u0, uU1: region.u1, uV0: region.v0, uV1: region.v1,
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

// ---- Page side (quads and materials still to come) ----------------------------------------

const controllers = [];

export function installCallout(controller, root, handle) {
  if (handle && handle.objects && !handle.objects['pw-callout']) handle.objects['pw-callout'] = { ...CALLOUT_DEFAULTS };
  if (controller && !controllers.includes(controller)) controllers.push(controller);
}

export function installCalloutCrossfade() {}

export function calloutContentChanged() {}

export function updateCalloutBlur() {}

export function syncCalloutRig() {}
