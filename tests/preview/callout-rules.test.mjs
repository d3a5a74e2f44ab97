// The callout's layout rules: region clamps, engagement thresholds, magnification, lift and
// placement on flat and device screens, shape uniforms and the glow envelope.
import { test } from 'node:test';
import assert from 'node:assert/strict';

const co = await import('../../src/preview/page/plinkwave-callout.js');

const close = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) < eps, `${a} ≉ ${b}`);
const flat = { isFlat: true, w: 0.2, h: 0.4, cx: 0, cy: 0, cz: 0, longEdge: 0.4 };

test('engagement 0 or a screen without content hides the quads and leaves the screen undimmed', () => {
  for (const [state, mode] of [[{}, 'image'], [{ engagement: 1 }, 'none']]) {
    const l = co.calloutLayout(state, flat, mode);
    assert.equal(l.active, false);
    assert.equal(l.uSDim, 0);
    assert.equal(l.uFrameDim, 1);
    assert.equal(l.uniforms.uContentOpacity, 0);
    assert.equal(l.uniforms.uGlowOpacity, 0);
    assert.ok(l.quads.content.scale[0] < 1e-4 * 0.2);
  }
});

test('a region is sorted and at least 0.02 wide, widened to the right', () => {
  const r = co.calloutRegion({ u0: 0.7, u1: 0.3, v0: 0.5, v1: 0.51 });
  assert.deepEqual([r.u0, r.u1], [0.3, 0.7]);
  close(r.v1, 0.52);
  const edge = co.calloutRegion({ u0: 0.995, u1: 0.99 });
  close(edge.u1, 1.01);
});

test('engagement thresholds: content, card, blur', () => {
  const l = co.calloutLayout({ engagement: 0.05 }, flat, 'image');
  close(l.uniforms.uContentOpacity, 0.5);
  close(l.uniforms.uCardOpacity, 0.125);
  assert.equal(l.uMix, 0);
  close(co.calloutLayout({ engagement: 0.4 }, flat, 'image').uniforms.uCardOpacity, 1);
  assert.ok(co.calloutLayout({ engagement: 0.1 }, flat, 'image').uMix > 0);
  const full = co.calloutLayout({ engagement: 1, dim: 0.5 }, flat, 'video');
  close(full.uSDim, 0.5);
  close(full.uFrameDim, 0.5);
  close(full.uMix, 1);
});

test('zoom below 1 counts as 1; rise 0 gives no magnification', () => {
  close(co.calloutLayout({ engagement: 1, zoom: 0.5, rise: 1 }, flat, 'image').magnification, 1);
  close(co.calloutLayout({ engagement: 1, zoom: 2, rise: 0 }, flat, 'image').magnification, 1);
  close(co.calloutLayout({ engagement: 1, zoom: 2, rise: 0.5 }, flat, 'image').magnification, 1.5);
});

test('placement and lift on a flat plane and on a device screen', () => {
  const state = { engagement: 1, rise: 1, u0: 0.5, u1: 0.7, v0: 0.1, v1: 0.3 };
  const l = co.calloutLayout(state, flat, 'image');
  const L = (0.004 + 0.0375) * 0.4;
  close(l.quads.content.position[0], (0.6 - 0.5) * 0.2);
  close(l.quads.content.position[1], (0.5 - 0.2) * 0.4);
  close(l.quads.content.position[2], L);
  close(l.quads.card.position[2], L - (0.05 * L + 1e-6));
  const dev = co.calloutLayout(state, { isFlat: false, w: 0.2, h: 0.4, cx: 0.01, cy: -0.006, cz: 0.002, longEdge: 0.4 }, 'video');
  close(dev.quads.content.position[0], 0.01 - 0.1 * 0.2);
  close(dev.quads.content.position[1], -0.006 - L);
  close(dev.quads.content.position[2], 0.002 + (0.2 - 0.5) * 0.4);
  // Content size and card margin.
  const C = 0.2 * 0.2 * 1.05;
  const Ch = 0.2 * 0.4 * 1.05;
  close(l.quads.content.scale[0], C);
  close(l.quads.card.scale[1], (Ch + 2 * 0.05 * C) * 1.12);
});

test('shape uniforms and trace', () => {
  const l = co.calloutLayout({ engagement: 1, radius: 0.9, trace: 1 }, flat, 'image');
  const K = l.uniforms.uCardAspect;
  const F = Math.min(K, 1);
  close(l.uniforms.uCardRadius, 0.5 * F / 1.12);
  close(l.uniforms.uBorderHalf, 0.01 * F / 1.12);
  close(l.uniforms.uTrace, 1.04);
  assert.equal(co.calloutLayout({ engagement: 1 }, flat, 'image').uniforms.uTrace, 0);
});

test('the glow peaks at 1.15 × glow at engagement 0.7 and settles to glow at 1', () => {
  close(co.calloutLayout({ engagement: 0.7, glow: 0.5 }, flat, 'image').uniforms.uGlowOpacity, 0.575);
  close(co.calloutLayout({ engagement: 1, glow: 0.5 }, flat, 'image').uniforms.uGlowOpacity, 0.5);
});

test('installing creates the state object once', () => {
  const handle = { objects: {} };
  co.installCallout({}, null, handle);
  assert.deepEqual(handle.objects['pw-callout'], co.CALLOUT_DEFAULTS);
  handle.objects['pw-callout'].engagement = 0.5;
  co.installCallout({}, null, handle);
  assert.equal(handle.objects['pw-callout'].engagement, 0.5);
});

test('on a device screen cropping its content the region is what the screen shows', () => {
  const screen = { isFlat: false, w: 0.07, h: 0.155, cx: 0, cy: -0.006, cz: 0.002, longEdge: 0.155 };
  // A landscape recording on a portrait screen: only the middle quarter of its width shows.
  const window = { u0: 0.375, u1: 0.625, v0: 0, v1: 1 };
  const state = { engagement: 1, u0: 0.3, u1: 0.7, v0: 0.35, v1: 0.6 };
  const l = co.calloutLayout(state, screen, 'video', window);
  // The card stands where the region lies on the screen, the region's share of the screen's size:
  // a portrait card over the middle of a portrait screen, not a strip wider than the phone.
  close(l.quads.content.scale[0], 0.4 * 0.07);
  close(l.quads.content.scale[1], 0.25 * 0.155);
  close(l.quads.content.position[0], 0.0 - (0.5 - 0.5) * 0.07);
  close(l.quads.content.position[2], 0.002 + (0.475 - 0.5) * 0.155);
  assert.deepEqual(l.quads, co.calloutLayout(state, screen, 'video').quads);
  // Its content is the part of the picture the screen shows there.
  close(l.uniforms.uU0, 0.375 + 0.3 * 0.25);
  close(l.uniforms.uU1, 0.375 + 0.7 * 0.25);
  close(l.uniforms.uV0, 0.35);
  close(l.uniforms.uV1, 0.6);
  // A portrait picture on a landscape-ish window crops top and bottom instead.
  const tall = co.sampledRegion(co.calloutRegion(state), screen, { u0: 0, u1: 1, v0: 0.2, v1: 0.8 });
  close(tall.v0, 0.2 + 0.35 * 0.6);
  close(tall.u1, 0.7);
  // The whole content, a flat screen, or no window sample the region's own fractions.
  const own = { u0: 0.3, u1: 0.7, v0: 0.35, v1: 0.6 };
  assert.deepEqual(co.sampledRegion(co.calloutRegion(state), screen, { u0: 0, u1: 1, v0: 0, v1: 1 }), own);
  assert.deepEqual(co.sampledRegion(co.calloutRegion(state), screen, null), own);
  assert.deepEqual(co.sampledRegion(co.calloutRegion(state), flat, window), own);
  const onFlat = co.calloutLayout(state, flat, 'video', window);
  close(onFlat.uniforms.uU0, 0.3);
  close(onFlat.quads.content.scale[0], 0.4 * 0.2);
});
