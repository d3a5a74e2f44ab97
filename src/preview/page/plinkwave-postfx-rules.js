// The pure rules of post-processing and backgrounds: settings merge, structure key, sample
// counts, supersampling, the shown canvas's pixel ratio, background kinds, picture fits and the
// flat-screen material inputs. No page or GPU here, so node's test runner exercises them.

export const EFFECT_ORDER = ['bloom', 'dof', 'motionBlur', 'smaa', 'gtao', 'anamorphic'];

export const EFFECT_DEFAULTS = Object.freeze({
  bloom: Object.freeze({ enabled: false, strength: 0.5, radius: 0.4, threshold: 0.85 }),
  dof: Object.freeze({ enabled: false, focusDistance: 0.35, focalLength: 0.15, bokehScale: 1 }),
  motionBlur: Object.freeze({ enabled: false, intensity: 2, velocityClamp: 0.03, samples: 32 }),
  smaa: Object.freeze({ enabled: true }),
  gtao: Object.freeze({ enabled: false, radius: 0.25, thickness: 1, scale: 1 }),
  anamorphic: Object.freeze({ enabled: false, threshold: 0.9, scale: 3, samples: 32 }),
});

// The effects that read the scene's depth (depth of field its view depth, ambient occlusion the
// depth beside the normals). Without them the scene pass's depth serves its own draw only.
const DEPTH_READERS = Object.freeze(['dof', 'gtao']);

export function readsSceneDepth(merged) {
  return DEPTH_READERS.some((name) => merged[name] && merged[name].enabled === true);
}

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

export function orDefault(value, fallback) {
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
