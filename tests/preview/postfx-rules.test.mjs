// The pure rules of the post-processing and background module: effect settings merge and the
// structure key that decides rebuilds, sample counts, export supersampling, the shown canvas's
// pixel ratio, background kinds,
// picture fits, the dynamic gradient's values and the flat-screen material inputs.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import './support/page-specifiers.mjs';

const fx = await import('../../src/preview/page/plinkwave-postfx.js');

test('a scene without settings gets the defaults, SMAA only', () => {
  const merged = fx.mergeEffectSettings(undefined);
  assert.deepEqual(Object.keys(merged), ['bloom', 'dof', 'motionBlur', 'smaa', 'gtao', 'anamorphic']);
  assert.equal(fx.enabledKey(merged), 'smaa');
  assert.deepEqual(merged.bloom, { enabled: false, strength: 0.5, radius: 0.4, threshold: 0.85 });
  assert.deepEqual(merged.anamorphic, { enabled: false, threshold: 0.9, scale: 3, samples: 32 });
});

test('scene values win key by key; missing effects and unknown names fall back', () => {
  const merged = fx.mergeEffectSettings({ bloom: { enabled: true, strength: 2 }, dof: null, sparkle: { enabled: true } });
  assert.deepEqual(merged.bloom, { enabled: true, strength: 2, radius: 0.4, threshold: 0.85 });
  assert.deepEqual(merged.dof, fx.EFFECT_DEFAULTS.dof);
  assert.equal(merged.sparkle, undefined);
  assert.equal(fx.enabledKey(merged), 'bloom,smaa');
});

test('the structure key lists enabled effects in the fixed order, whatever the config order', () => {
  const merged = fx.mergeEffectSettings({ anamorphic: { enabled: true }, smaa: { enabled: false }, gtao: { enabled: true }, motionBlur: { enabled: true } });
  assert.equal(fx.enabledKey(merged), 'motionBlur,gtao,anamorphic');
  assert.equal(fx.enabledKey(fx.mergeEffectSettings({ smaa: { enabled: false } })), '');
  // A truthy non-boolean is not an enabled flag.
  assert.equal(fx.enabledKey(fx.mergeEffectSettings({ bloom: { enabled: 1 } })), 'smaa');
});

test('compositions share an effect graph only when effects and compiled sample counts agree', () => {
  const key = (config) => fx.chainKey(fx.mergeEffectSettings(config));
  assert.equal(key({}), 'smaa');
  assert.equal(key({ bloom: { enabled: true, strength: 3 } }), key({ bloom: { enabled: true, strength: 0.1 } }));
  assert.notEqual(key({ bloom: { enabled: true } }), key({ dof: { enabled: true } }));
  // Sample counts are compiled into the shaders: a change of count is another graph.
  assert.equal(key({ motionBlur: { enabled: true, samples: 8 } }), 'motionBlur,smaa|motionBlur:8');
  assert.notEqual(key({ motionBlur: { enabled: true, samples: 8 } }), key({ motionBlur: { enabled: true, samples: 16 } }));
  assert.notEqual(key({ anamorphic: { enabled: true, samples: 8 } }), key({ anamorphic: { enabled: true } }));
  // A count of an effect that is off does not matter.
  assert.equal(key({ motionBlur: { samples: 8 } }), key({}));
  assert.equal(key({ anamorphic: { enabled: true, samples: 0 } }), key({ anamorphic: { enabled: true, samples: 32 } }));
});

test('merging does not change the defaults table', () => {
  const merged = fx.mergeEffectSettings({});
  merged.bloom.strength = 9;
  assert.equal(fx.EFFECT_DEFAULTS.bloom.strength, 0.5);
});

test('sample counts round, and 0 or missing fall back to 16 (motion blur) and 32 (streaks)', () => {
  const cases = [
    [fx.motionBlurSamples, 0, 16], [fx.motionBlurSamples, undefined, 16], [fx.motionBlurSamples, 7.6, 8],
    [fx.motionBlurSamples, 'x', 16], [fx.anamorphicSamples, 0, 32], [fx.anamorphicSamples, null, 32],
    [fx.anamorphicSamples, 12.4, 12],
  ];
  for (const [rule, input, expected] of cases) assert.equal(rule(input), expected, `${rule.name}(${input})`);
});

test('the shown canvas draws at the size shown, in steps, never fewer pixels and never above the project size', () => {
  const cases = [
    // device pixel ratio (the view's zoom), page size, ratio
    [0.47, 1920, 1080, 0.5],
    [0.5, 1920, 1080, 0.5],
    [0.51, 1920, 1080, 0.625],
    [0.25, 1920, 1080, 0.25],
    [0.1, 1920, 1080, 0.125],
    [0.5, 1081, 1081, 0.625], // half would leave the canvas 540 pixels for the 540.5 shown
    [0.9, 1920, 1080, 1],
    [1, 1920, 1080, 1],
    [2, 1920, 1080, 1], // a larger view or a high-density screen: the project's size, as always
    [0.5, 320, 180, 0.5],
    [0, 1920, 1080, 1],
    [-1, 1920, 1080, 1],
    [Number.NaN, 1920, 1080, 1],
    [undefined, 1920, 1080, 1],
    [0.5, 0, 1080, 1],
  ];
  for (const [dpr, w, h, ratio] of cases) assert.equal(fx.shownPixelRatio(dpr, w, h), ratio, `${dpr} ${w}x${h}`);
  // Whatever the zoom, the canvas has at least as many pixels as the view shows.
  for (const [w, h] of [[1920, 1080], [1081, 607], [333, 777]]) {
    for (let zoom = 0.05; zoom < 1; zoom += 0.0137) {
      const ratio = fx.shownPixelRatio(zoom, w, h);
      assert.ok(Math.floor(w * ratio) >= Math.ceil(w * zoom), `width at ${zoom} of ${w}x${h}`);
      assert.ok(Math.floor(h * ratio) >= Math.ceil(h * zoom), `height at ${zoom} of ${w}x${h}`);
      assert.ok(ratio <= 1 && ratio - zoom <= 2 / fx.SHOWN_RATIO_STEPS, `not far above at ${zoom} of ${w}x${h}`);
    }
  }
});

test('a pinch magnification is read from the body transform', () => {
  assert.equal(fx.magnificationOf('scale(2.5)'), 2.5);
  assert.equal(fx.magnificationOf('scale(1.0001)'), 1.0001);
  assert.equal(fx.magnificationOf(' scale( 0.5 )'), 0.5);
  assert.equal(fx.magnificationOf(''), 1);
  assert.equal(fx.magnificationOf('none'), 1);
  assert.equal(fx.magnificationOf(undefined), 1);
  assert.equal(fx.magnificationOf('scale(-2)'), 1);
  assert.equal(fx.magnificationOf('scale(abc)'), 1);
});

test('sizes in canvas pixels follow the pixel ratio a frame draws at', () => {
  assert.deepEqual(fx.pixelScaledValues(1.5, 0.002, 2), { bokehScale: 3, ditherAmplitude: 0.004 });
  assert.deepEqual(fx.pixelScaledValues(1.5, 0.002, 1), { bokehScale: 1.5, ditherAmplitude: 0.002 });
  assert.deepEqual(fx.pixelScaledValues(2, 0.004, 0.5), { bokehScale: 1, ditherAmplitude: 0.002 });
});

test('export supersampling keeps the capture within 8192 pixels', () => {
  const cases = [[1920, 1080, 2], [4096, 2304, 2], [4097, 100, 1], [8192, 8192, 1], [10000, 10, 1], [1080, 1920, 2], [320, 180, 2]];
  for (const [w, h, s] of cases) assert.equal(fx.supersampleFactor(w, h), s, `${w}x${h}`);
});

test('the focus follows the camera rig distance when it is above 0', () => {
  assert.equal(fx.focusMultiplier({ 'pw-camera': { distance: 1.5 } }), 1.5);
  assert.equal(fx.focusMultiplier({ 'pw-camera': { distance: 0 } }), 1);
  assert.equal(fx.focusMultiplier({ 'pw-camera': { distance: -2 } }), 1);
  assert.equal(fx.focusMultiplier({}), 1);
  assert.equal(fx.focusMultiplier(undefined), 1);
});

test('background kinds: a picture wins over a gradient, a gradient over a colour', () => {
  assert.equal(fx.backgroundKind({ image: 'plinkwave-asset://a.png', dynamic: { color2: '#fff' }, color: '#000000' }), 'image');
  assert.equal(fx.backgroundKind({ dynamic: {}, color: '#112233' }), 'dynamic');
  assert.equal(fx.backgroundKind({ color: '#112233' }), 'color');
  assert.equal(fx.backgroundKind({}), 'none');
  assert.equal(fx.backgroundKind(null), 'none');
});

test('picture fits on a 16:9 canvas', () => {
  const c = 16 / 9;
  const close = (actual, expected) => actual.forEach((v, i) => assert.ok(Math.abs(v - expected[i]) < 1e-12, `${actual} vs ${expected}`));
  close(fx.fitScale('contain', 2000, 1000, c), [1, 1.125]);
  close(fx.fitScale('cover', 2000, 1000, c), [8 / 9, 1]);
  // A picture narrower than the canvas.
  close(fx.fitScale('contain', 1000, 1000, c), [c, 1]);
  close(fx.fitScale('cover', 1000, 1000, c), [1, 1 / c]);
  close(fx.fitScale('stretch', 2000, 1000, c), [1, 1]);
  // Missing or zero sizes stretch.
  for (const [w, h, a] of [[0, 1000, c], [2000, undefined, c], [2000, 1000, 0]]) close(fx.fitScale('contain', w, h, a), [1, 1]);
  // Any fit other than contain covers.
  close(fx.fitScale('fill', 2000, 1000, c), [8 / 9, 1]);
});

test('dynamic gradient values with their fallbacks', () => {
  assert.deepEqual(fx.dynamicValues({ color: '#102030', dynamic: {} }, 16 / 9), {
    colorA: '#102030', colorB: '#000000', noise: 0.4, speed: 1, waveScale: 1, waveAngle: 0, phase: [0, 0], aspect: 16 / 9,
  });
  const v = fx.dynamicValues({ dynamic: { color2: '#ffffff', noise: 0, speed: 0.5, waveScale: 2, waveAngle: 1.2, phaseX: 3, phaseY: -1 } }, NaN);
  assert.equal(v.colorA, '#000000');
  assert.equal(v.noise, 0, 'an explicit 0 noise stays 0');
  assert.deepEqual(v.phase, [3, -1]);
  assert.equal(v.aspect, 1);
  assert.equal(fx.dynamicValues({ dynamic: {} }, 0).aspect, 1);
});

test('flat screen material inputs are clamped', () => {
  assert.equal(fx.roundedRadiusFraction(0.8), 0.5);
  assert.equal(fx.roundedRadiusFraction(-1), 0);
  assert.equal(fx.roundedRadiusFraction(undefined), 0);
  assert.deepEqual(fx.shadowLayerValues(undefined), { sigma: 1e-5, opacity: 1, offsetX: 0, offsetY: 0 });
  assert.deepEqual(fx.shadowLayerValues({ sigma: 0.02, opacity: 3, offsetX: 0.1, offsetY: -0.2 }), { sigma: 0.02, opacity: 1, offsetX: 0.1, offsetY: -0.2 });
  assert.equal(fx.shadowLayerValues({ opacity: -1 }).opacity, 0);
});

test('the scene depth is read by depth of field and ambient occlusion only', () => {
  const reads = (config) => fx.readsSceneDepth(fx.mergeEffectSettings(config));
  assert.equal(reads({}), false);
  for (const name of ['bloom', 'motionBlur', 'anamorphic']) assert.equal(reads({ [name]: { enabled: true } }), false, name);
  assert.equal(reads({ smaa: { enabled: false } }), false);
  assert.equal(reads({ dof: { enabled: true } }), true);
  assert.equal(reads({ gtao: { enabled: true } }), true);
  assert.equal(reads({ bloom: { enabled: true }, gtao: { enabled: true } }), true);
  // A truthy non-boolean is not an enabled flag, as for the structure key.
  assert.equal(reads({ dof: { enabled: 1 } }), false);
});
