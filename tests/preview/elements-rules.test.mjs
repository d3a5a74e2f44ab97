// The pure rules of the elements module: stage defaults, the camera rig, the visible plane,
// page size, text and logo styles, and the live-style changes.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import './support/page-specifiers.mjs';

const el = await import('../../src/preview/page/plinkwave-elements.js');

const close = (a, b, eps = 1e-9) => assert.ok(Math.abs(a - b) < eps, `${a} ≉ ${b}`);

test('a composition without settings gets the default camera and a visible height of about 0.3264', () => {
  const s = el.stageSettings(undefined, undefined);
  assert.deepEqual([s.fov, s.x, s.y, s.z, s.lookAtX, s.lookAtY, s.lookAtZ], [50, 0, 0.06, 0.35, 0, 0.06, 0]);
  const { visibleHeight, visibleWidth } = el.visibleSize(s, 1920, 1080);
  close(visibleHeight, 2 * 0.35 * Math.tan(25 * Math.PI / 180));
  close(visibleHeight, 0.3264, 1e-4);
  close(visibleWidth, visibleHeight * 1920 / 1080);
});

test('lighting values of 0 are taken; a field of view of 0 counts as absent', () => {
  const s = el.stageSettings({ fov: 0, z: 0.5 }, { keyLightIntensity: 0, ambientColor: '#ff0000', exposure: 0 });
  assert.equal(s.fov, 50);
  assert.equal(s.z, 0.5);
  assert.equal(s.keyLightIntensity, 0);
  assert.equal(s.exposure, 0);
  assert.equal(s.ambientColor, '#ff0000');
  assert.equal(s.fillLightIntensity, 1.5);
});

test('the rig at rest keeps the configured camera', () => {
  const s = el.stageSettings();
  const { position, target } = el.rigPlacement(s, el.newRig());
  close(position[0], 0); close(position[1], 0.06); close(position[2], 0.35);
  assert.deepEqual(target, [0, 0.06, 0]);
});

test('the rig clamps the pitch to 1.45 rad and never comes closer than 0.01', () => {
  const s = el.stageSettings();
  const high = el.rigPlacement(s, { ...el.newRig(), orbitX: 2 });
  const dy = high.position[1] - high.target[1];
  close(Math.asin(dy / 0.35), 1.45);
  const near = el.rigPlacement(s, { ...el.newRig(), distance: 0 });
  close(Math.hypot(near.position[0] - near.target[0], near.position[1] - near.target[1], near.position[2] - near.target[2]), 0.01);
  const moved = el.rigPlacement(s, { ...el.newRig(), targetX: 0.1, targetY: -0.02, orbitY: Math.PI / 2 });
  close(moved.target[0], 0.1); close(moved.target[1], 0.04); close(moved.target[2], 0);
  close(moved.position[0], 0.1 + 0.35); close(moved.position[2], 0);
});

test('page dimensions fall back when missing, not numbers or not positive', () => {
  assert.equal(el.pageDimension('1280', 1920), 1280);
  for (const bad of [null, '', 'wide', '0', '-5']) assert.equal(el.pageDimension(bad, 1920), 1920);
});

test('a text without position is placed at 760, 480 and never wraps without a max width', () => {
  const css = el.textStyle({ text: 'Hi' });
  assert.ok(css.startsWith('position:absolute;left:760px;top:480px;text-align:center;'));
  assert.ok(css.includes("font-family:-apple-system,BlinkMacSystemFont,'Helvetica Neue',sans-serif;font-weight:700;font-size:96px;color:#ffffff;"));
  assert.ok(css.endsWith('white-space:pre;'));
  assert.equal(el.textAnchor('right'), -100);
  assert.equal(el.textAnchor('left'), 0);
  assert.equal(el.textAnchor(undefined), -50);
});

test('text style options, in order; letter spacing 0 writes nothing; the family loses its quotes', () => {
  const css = el.textStyle({ x: 10, y: 20, textAlign: 'left', fontFamily: "Ava's \\Font", fontWeight: 400, fontSize: 40,
    color: '#112233', textMaxWidth: 600, italic: true, lineHeight: 1.2, letterSpacing: 0 });
  assert.equal(css, "position:absolute;left:10px;top:20px;text-align:left;font-family:'Avas Font',-apple-system,BlinkMacSystemFont,'Helvetica Neue',sans-serif;"
    + 'font-weight:400;font-size:40px;color:#112233;width:max-content;max-width:600px;white-space:pre-wrap;font-style:italic;line-height:1.2;');
});

test('the box behind a text keeps the glyphs in place for every alignment', () => {
  const box = { backgroundColor: '#000000', backgroundPadLeft: 10, backgroundPadRight: 30, backgroundPadY: 5, backgroundRadius: 8 };
  const margin = (align) => /margin:([^;]*);/.exec(el.textStyle({ ...box, textAlign: align }))[1];
  assert.equal(margin('left'), '-5px 0 0 -10px');
  assert.equal(margin('center'), '-5px 0 0 10px');
  assert.equal(margin('right'), '-5px 0 0 30px');
  const css = el.textStyle({ ...box, textAlign: 'left' });
  assert.ok(css.includes('background-color:#000000;padding:5px 30px 5px 10px;'));
  assert.ok(css.endsWith('border-radius:8px;'));
  assert.ok(!el.textStyle({ ...box, backgroundRadius: 0 }).includes('border-radius'));
});

test('logo style and source', () => {
  assert.equal(el.logoStyle({}), 'position:absolute;left:0px;top:0px;width:240px;height:auto;z-index:10;');
  assert.equal(el.logoStyle({ x: 5, y: 6, logoWidth: 300 }), 'position:absolute;left:5px;top:6px;width:300px;height:auto;z-index:10;');
  assert.equal(el.logoStyle({ logoWidth: 0 }).includes('width:240px'), true);
  assert.equal(el.logoSource({ content: { src: 'plinkwave-asset://logo.png' } }), 'plinkwave-asset://logo.png');
  assert.equal(el.logoSource({}), '');
});

test('live style: present values only; maxWidth null removes the max width', () => {
  assert.deepEqual(el.previewStyleChanges({ left: 12, fontSize: 48, maxWidth: null, whiteSpace: 'pre', opacity: 0.5 }),
    [['left', '12px'], ['fontSize', '48px'], ['maxWidth', ''], ['whiteSpace', 'pre'], ['opacity', '0.5']]);
  assert.deepEqual(el.previewStyleChanges({ top: 3, maxWidth: 800 }), [['top', '3px'], ['maxWidth', '800px']]);
  assert.deepEqual(el.previewStyleChanges({}), []);
});

test('backgrounds that show something, and the minimum-jerk ease', () => {
  assert.equal(el.hasBackground(undefined), false);
  assert.equal(el.hasBackground({ fit: 'cover' }), false);
  assert.equal(el.hasBackground({ color: '#fff' }), true);
  assert.equal(el.minJerk(0), 0);
  assert.equal(el.minJerk(1), 1);
  close(el.minJerk(0.5), 0.5);
  close(el.minJerk(0.25), 10 * 0.25 ** 3 - 15 * 0.25 ** 4 + 6 * 0.25 ** 5);
});

test('replacing compositions takes down those gone or changed and builds those changed or new, in page order', () => {
  const steps = el.replacementSteps(['scene-0', 'scene-1', 'scene-2'], ['scene-2', 'scene-0', 'scene-3'], ['scene-0']);
  assert.deepEqual(steps.takeDown, ['scene-0', 'scene-1']);
  assert.deepEqual(steps.build, ['scene-0', 'scene-3']);
});

test('a reorder alone takes nothing down and builds nothing', () => {
  const steps = el.replacementSteps(['a', 'b', 'c'], ['c', 'a', 'b'], []);
  assert.deepEqual(steps, { takeDown: [], build: [] });
});

test('an id that is both rebuilt and kept is taken down once and built once', () => {
  const steps = el.replacementSteps(['a', 'b'], ['a', 'b'], ['b', 'b']);
  assert.deepEqual(steps, { takeDown: ['b'], build: ['b'] });
});
