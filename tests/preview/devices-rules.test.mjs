// The pure rules of the device-frame half of the elements module: flat screen size, corner
// clamping, the drop-shadow layout, the camera-hardware cutout, colourway picks and size drift.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import './support/page-specifiers.mjs';

const dv = await import('../../src/preview/page/plinkwave-devices.js');

const close = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) < eps, `${a} ≉ ${b}`);

test('a flat screen without content size is 0.25 high and 0.25 × 540/1170 wide', () => {
  const s = dv.flatScreenSize(undefined, undefined);
  close(s.h, 0.25);
  close(s.w, 0.25 * 540 / 1170);
  close(s.w, 0.1154, 1e-4);
  const t = dv.flatScreenSize({ width: 1920, height: 1080 }, { planeHeight: 0.1 });
  close(t.w, 0.1 * 16 / 9);
  // A plane height of 0 counts as absent; a content size of 0 keeps the default aspect.
  close(dv.flatScreenSize({ width: 0, height: 10 }, { planeHeight: 0 }).w, 0.25 * 540 / 1170);
});

test('corner radius is clamped to 0…0.5, absent means 0', () => {
  assert.equal(dv.clampCornerRadius(0.8), 0.5);
  assert.equal(dv.clampCornerRadius(-1), 0);
  assert.equal(dv.clampCornerRadius(undefined), 0);
  assert.equal(dv.clampCornerRadius(0.2), 0.2);
});

test('a small screen keeps the preset shadow: no growth, second layer unfaded', () => {
  const V = dv.DEFAULT_VISIBLE_HEIGHT;
  close(V, 0.3264, 1e-4);
  const w = 0.05;
  const h = 0.1;
  const s = dv.shadowLayout(w, h, 0.1, 'subtle', 0, 0);
  close(s.e, 0);
  close(s.g, 1);
  // The limit: the first layer's blur may not exceed 0.35 of the short edge.
  const c = Math.min(1, 0.35 * 0.05 / (0.0135 * V));
  close(s.c, c);
  close(s.layers[0].sigma, 0.0135 * V * c);
  close(s.layers[0].offsetY, -0.0065 * V * c);
  close(s.layers[0].opacity, 1 - Math.pow(1 - 0.15, 2.2));
  close(s.layers[1].opacity, 1 - Math.pow(1 - 0.07, 2.2));
  const mx = Math.max(...s.layers.map((l) => Math.abs(l.offsetX) + 2 * l.sigma));
  const my = Math.max(...s.layers.map((l) => Math.abs(l.offsetY) + 2 * l.sigma));
  close(s.planeWidth, w + 2 * mx);
  close(s.planeHeight, h + 2 * my);
  close(s.cornerRadius, 0.1 * 0.05);
  close(s.z, -0.0005);
});

test('a screen filling at least 90% of the view grows its first layer 1.6× and fades the second', () => {
  const V = 0.3;
  const W = 0.5;
  const s = dv.shadowLayout(0.95 * W, 0.95 * V, 0, 'intense', V, W);
  close(s.e, 1);
  close(s.g, 1.6);
  close(s.c, 1); // a big screen is not limited
  close(s.layers[0].sigma, 0.023 * V * 1.6);
  close(s.layers[1].sigma, 0.015 * V);
  close(s.layers[1].opacity, 0);
});

test('an unknown shadow preset gives no shadow; a missing visible width is 16:9 of the height', () => {
  assert.equal(dv.shadowLayout(0.1, 0.1, 0, 'soft', 0.3, 0.5), null);
  const a = dv.shadowLayout(0.4, 0.2, 0, 'subtle', 0.3, 0);
  const b = dv.shadowLayout(0.4, 0.2, 0, 'subtle', 0.3, 0.3 * 16 / 9);
  assert.deepEqual(a, b);
});

test('the cutout removes only triangles with all three corners in the box', () => {
  const box = { minX: -0.017, maxX: 0.017, minZ: -0.074, maxZ: -0.0625, maxY: 0.005 };
  const positions = [
    0, 0, -0.07, 0.01, 0, -0.07, 0, 0, -0.065, // all inside
    0.02, 0, -0.07, // outside in x
    0, 0.006, -0.07, // above maxY
  ];
  const { index, removed } = dv.cutTriangles(positions, [0, 1, 2, 0, 1, 3, 0, 2, 4, 2, 1, 0], box);
  assert.equal(removed, 2);
  assert.deepEqual(index, [0, 1, 3, 0, 2, 4]);
  assert.equal(dv.cornerInBox(0.017, 0.005, -0.0625, box), true);
});

test('colourway picks: clay falls back to the first colour, realistic does not fall back', () => {
  const entry = {
    realistic: [{ id: 'black', assign: [] }, { id: 'silver', assign: [{ mat: 'a', color: '#d8d9dd' }] }],
    clay: [{ id: 'white', color: '#f2f2f4' }, { id: 'sky', color: '#a8c3e8' }],
  };
  assert.equal(dv.pickClayColor(entry, 'sky').color, '#a8c3e8');
  assert.equal(dv.pickClayColor(entry, 'nope').id, 'white');
  assert.equal(dv.pickClayColor(entry, undefined).id, 'white');
  assert.equal(dv.pickClayColor({ clay: [] }, 'sky'), null);
  assert.equal(dv.pickColorway(entry, 'silver').id, 'silver');
  assert.equal(dv.pickColorway(entry, undefined), null);
  assert.equal(dv.pickColorway(entry, 'white'), null);
});

test('size drift warns past 2% of the catalogue value and names both sizes', () => {
  const metrics = { rawX: 0.079115, rawY: 0.013487, rawZ: 0.163081 };
  assert.equal(dv.metricsDrift('iphone-17-pro-max', [0.079115 * 1.019, 0.013487, 0.163081], metrics), null);
  const text = dv.metricsDrift(undefined, [0.0807, 0.013487, 0.163081], metrics);
  assert.match(text, /^\[Plinkwave Elements\] device GLB "\?" measures \(0\.0807,0\.0135,0\.1631\) but FrameCatalog metrics say \(0\.079115,0\.013487,0\.163081\)/);
  assert.equal(dv.wrapperScaleOf({ wrapperScale: 0 }), 1);
  assert.equal(dv.wrapperScaleOf({ wrapperScale: 2.5 }), 2.5);
});
