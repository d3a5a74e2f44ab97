// The rules of the screen-content and cursor modules: which frame shows at a media time, time
// maps, frame-time files, the page-wide frame budget's eviction order, prefetch counts, and the
// cursor's spring, jumps, click squash and touch fading.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import './support/page-specifiers.mjs';

const screen = await import('../../src/preview/page/plinkwave-screen.js');
const cursor = await import('../../src/preview/page/plinkwave-cursor.js');

const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;

test('frame files count from 1 with six digits, more when needed', () => {
  assert.equal(screen.frameFileName('abc', 0), 'abc_000001.jpg');
  assert.equal(screen.frameFileName('abc', 75), 'abc_000076.jpg');
  assert.equal(screen.frameFileName('abc', 1234567), 'abc_1234568.jpg');
  assert.equal(screen.timesFileName('abc'), 'abc_times.json');
});

test('uniform sampling rounds halves up and stays within the set', () => {
  const cases = [
    [2.51, 75], [0, 0], [-1, 0], [1 / 60, 1], [0.0166, 0], [100, 89], [Number.NaN, 0],
  ];
  for (const [t, expected] of cases) assert.equal(screen.frameIndexForTime(t, null, 30, 90), expected, 't=' + t);
  // Without a frame count nothing caps the index.
  assert.equal(screen.frameIndexForTime(100, null, 30, 0), 3000);
});

test('frame times pick the last frame at or before the time', () => {
  const times = Float64Array.from([0, 0.04, 0.1]);
  const cases = [[-1, 0], [0, 0], [0.039, 0], [0.04, 1], [0.05, 1], [0.0999, 1], [0.1, 2], [7, 2]];
  for (const [t, expected] of cases) assert.equal(screen.frameIndexForTime(t, times, 30, 3), expected, 't=' + t);
  const many = Float64Array.from({ length: 1000 }, (_, i) => i * 0.033 + (i % 3) * 0.001);
  for (const t of [0.5, 3.3, 17.77, 32.9]) {
    let expected = 0;
    for (let i = 0; i < many.length; ++i) if (many[i] <= t) expected = i;
    assert.equal(screen.frameIndexForTime(t, many, 30, 1000), expected);
  }
});

test('a time sought to a frame\'s own time shows that frame, though the timeline\'s clock reads it back rounded', () => {
  // The timeline keeps its time to 1e-7 s: k/30 s reads back as Math.round(k / 30 * 1e7) / 1e7,
  // just below k/30 for one k in three. A 30 fps recording in a 60 fps export, and a 60 fps one
  // in a 60 fps export.
  for (const rate of [30, 60]) {
    const times = Float64Array.from({ length: 90 }, (_, k) => k / rate);
    for (let k = 0; k < 90; ++k) {
      const soughtAndReadBack = Math.round((k / rate) * 1e7) / 1e7;
      assert.equal(screen.frameIndexForTime(soughtAndReadBack, times, rate, 90), k, rate + ' fps, frame ' + k);
      // Half an export frame before it, the frame before still shows.
      if (k > 0) assert.equal(screen.frameIndexForTime(k / rate - 1 / 120, times, rate, 90), k - 1);
    }
  }
  // A time a real step before a frame (a millisecond) does not reach it.
  assert.equal(screen.frameIndexForTime(0.039, Float64Array.from([0, 0.04, 0.1]), 30, 3), 0);
});

test('a frame-time file is taken only with one strictly increasing time per frame', () => {
  assert.deepEqual(Array.from(screen.validFrameTimes({ v: 1, times: [0, 0.04, 0.1] }, 3)), [0, 0.04, 0.1]);
  for (const json of [{ times: [0, 0.04, 0.04] }, { times: [0, 0.1] }, { times: [] }, {}, null, { times: [0, '1', 2] },
    { times: [0.1, 0.05, 0.2] }, { times: [0, 0.1, Infinity] }]) {
    assert.equal(screen.validFrameTimes(json, 3), null, JSON.stringify(json));
  }
  assert.equal(screen.validFrameTimes({ times: [] }, 0), null);
  assert.equal(screen.validFrameTimes({ times: [0, 0.04, 0.1] }, 4), null);
});

test('time maps: media time is timeline time times the rate plus the offset; rate 0 counts as 1', () => {
  assert.equal(screen.mediaTime(2, undefined), 2);
  assert.equal(screen.mediaTime(2, { o: 1.5, s: 0.5 }), 2.5);
  assert.deepEqual(screen.timeMapOf(undefined, 0), { o: 0, s: 1 });
  assert.deepEqual(screen.timeMapOf(3, 2), { o: 3, s: 2 });
});

test('prefetch: one second of timeline, capped by half the budget', () => {
  assert.equal(screen.prefetchCount(0, null, 30, 1, 540, 1170), 30);
  assert.equal(screen.prefetchCount(0, null, 30, 2, 540, 1170), 60);
  assert.equal(screen.prefetchCount(0, null, 60, 1, 1920, 1080), 31);
  assert.equal(screen.prefetchCount(0, null, 60, 1, 1170, 2532), 21);
  assert.equal(screen.prefetchCount(0, null, 30, 1, 0, 0), 30);
  const times = Float64Array.from([0, 0.5, 0.9, 1.0, 1.2, 2.5]);
  assert.equal(screen.prefetchCount(0, times, 30, 1, 10, 10), 3);
  assert.equal(screen.prefetchCount(1, times, 30, 2, 10, 10), 4);
  assert.equal(screen.prefetchCount(5, times, 30, 1, 10, 10), 0);
});

function fakeImage(w, h) {
  return { naturalWidth: w, naturalHeight: h };
}

test('the frame budget evicts the earliest loaded frames first and keeps the newest sixteen', () => {
  const budget = new screen.FrameBudget(10 * 100, 3);
  const store = new screen.FrameStore(budget);
  for (let i = 0; i < 12; ++i) store.insert(i, fakeImage(5, 5)); // 100 bytes each
  assert.deepEqual(store.frameOrder, [2, 3, 4, 5, 6, 7, 8, 9, 10, 11]);
  assert.equal(store.cacheBytes, 1000);
  assert.equal(budget.bytes, 1000);
  // Looking a frame up does not refresh it; inserting a cached frame changes nothing.
  store.frameCache.get(2);
  store.insert(2, fakeImage(5, 5));
  store.insert(12, fakeImage(5, 5));
  assert.deepEqual([...store.frameCache.keys()].sort((a, b) => a - b), [3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
  // A frame bigger than the whole budget still goes in; the minimum stays.
  store.insert(20, fakeImage(100, 100));
  assert.deepEqual(store.frameOrder, [11, 12, 20]);
  assert.equal(store.nearestAtOrBefore(19), 12);
  assert.equal(store.nearestAtOrBefore(10), -1);
  // An image without a size counts as 1 MiB.
  assert.equal(screen.imageBytes(fakeImage(0, 0)), 1 << 20);
});

test('the budget is shared by all clips of the page, so many clips cannot exceed it', () => {
  const budget = new screen.FrameBudget(screen.FRAME_CACHE_BYTES, screen.FRAME_CACHE_MIN);
  const stores = Array.from({ length: 8 }, () => new screen.FrameStore(budget));
  const frame = fakeImage(1920, 1080); // 8,294,400 bytes
  for (let i = 0; i < 40; ++i) for (const store of stores) store.insert(i, frame);
  assert.ok(budget.bytes <= screen.FRAME_CACHE_BYTES);
  const held = stores.reduce((n, s) => n + s.frameCache.size, 0);
  assert.equal(held, Math.floor(screen.FRAME_CACHE_BYTES / 8294400));
  assert.equal(stores.reduce((n, s) => n + s.cacheBytes, 0), budget.bytes);
  // The last clip to load holds the newest frames; the first clip's early frames are gone.
  assert.ok(stores[7].frameCache.has(39));
  assert.ok(!stores[0].frameCache.has(0));
  // Clearing one clip gives its share back.
  const before = budget.bytes;
  const share = stores[3].cacheBytes;
  stores[3].clear();
  assert.equal(budget.bytes, before - share);
  assert.equal(stores[3].frameCache.size, 0);
});

const track = {
  t: [0, 1, 2],
  x: [0, 0.5, 0.5],
  y: [0, 0.25, 1],
  capW: 1080,
  shapes: [{ t: 0.5, id: 'arrow' }, { t: 1.5, id: 'hand' }],
  clicks: [{ t: 1, b: 0, d: true }, { t: 1.2, b: 0, d: false }],
  cursors: { arrow: { file: 'a.png', hx: 0, hy: 0, w: 20, h: 30 } },
};

test('raw positions interpolate between samples and hold at both ends', () => {
  assert.deepEqual(cursor.rawCursorPosition(track, -1), { x: 0, y: 0 });
  assert.deepEqual(cursor.rawCursorPosition(track, 0.5), { x: 0.25, y: 0.125 });
  assert.deepEqual(cursor.rawCursorPosition(track, 1.5), { x: 0.5, y: 0.625 });
  assert.deepEqual(cursor.rawCursorPosition(track, 9), { x: 0.5, y: 1 });
  assert.equal(cursor.rawCursorPosition({ t: [], x: [], y: [] }, 1), null);
  assert.equal(cursor.rawCursorPosition(null, 1), null);
  assert.deepEqual(cursor.rawCursorPosition({ t: [1, 1], x: [0.1, 0.9], y: [0, 0] }, 1), { x: 0.9, y: 0 });
});

test('the cursor image is the last shape at or before the time, the first before any', () => {
  assert.equal(cursor.cursorImageId(track, 0), 'arrow');
  assert.equal(cursor.cursorImageId(track, 1.5), 'hand');
  assert.equal(cursor.cursorImageId({ shapes: [] }, 1), null);
});

test('smoothing of 0.001 or less, or no samples, uses the raw path', () => {
  assert.equal(cursor.buildSmoothedPath(track, 0), null);
  assert.equal(cursor.buildSmoothedPath(track, 0.001), null);
  assert.equal(cursor.buildSmoothedPath({ t: [], x: [], y: [] }, 1), null);
  assert.equal(cursor.smoothingAmount({ smoothing: 3 }), 1);
  assert.equal(cursor.smoothingAmount(null), 0);
});

test('strongest smoothing: stiffness 60, lead about 0.22 s; the spring lags then settles', () => {
  const c = cursor.springConstants(1);
  assert.equal(c.k, 60);
  assert.ok(near(c.lead, 0.2208, 1e-3), String(c.lead));
  assert.equal(cursor.springConstants(0).k, 400);
  const step = { t: [0, 0.5, 3], x: [0, 1, 1], y: [0, 0, 0] };
  const path = cursor.buildSmoothedPath(step, 1);
  assert.equal(path.n, 181);
  const mid = cursor.cursorPosition(step, path, 0.3);
  const raw = cursor.rawCursorPosition(step, 0.3);
  assert.ok(mid.x > 0 && Math.abs(mid.x - raw.x) > 0.01, 'the spring smooths: ' + mid.x + ' vs ' + raw.x);
  assert.ok(near(cursor.cursorPosition(step, path, 3).x, 1, 0.01));
  // Past the end the last sample holds.
  assert.deepEqual(cursor.cursorPosition(step, path, 50), cursor.cursorPosition(step, path, 3));
});

test('a far move within 5 ms snaps the smoothed cursor instead of swinging it', () => {
  const jump = { t: [0, 1, 1.005, 2], x: [0.1, 0.1, 0.9, 0.9], y: [0.5, 0.5, 0.5, 0.5] };
  assert.deepEqual(cursor.jumpTimes(jump), [1.005]);
  const path = cursor.buildSmoothedPath(jump, 0.5);
  const lead = cursor.springConstants(0.5).lead;
  // One step after the jump comes within the lead, the cursor is at the new place.
  const after = cursor.cursorPosition(jump, path, 1.005 - lead + 2 / 60);
  assert.ok(after.x > 0.85, String(after.x));
  // A slow move of the same distance swings smoothly.
  const slow = { t: [0, 1, 1.5, 2], x: [0.1, 0.1, 0.9, 0.9], y: [0.5, 0.5, 0.5, 0.5] };
  assert.deepEqual(cursor.jumpTimes(slow), []);
});

test('click squash: 0.85 after 30 ms, 0.7 while held, 0.85 40 ms after the release', () => {
  const clicks = [{ t: 1, d: true }, { t: 2, d: false }];
  const cases = [[0.5, 1], [1, 1], [1.03, 0.85], [1.06, 0.7], [1.9, 0.7], [2.04, 0.85], [2.08, 1], [3, 1]];
  for (const [t, expected] of cases) assert.ok(near(cursor.clickSquash(clicks, t), expected, 1e-9), 't=' + t + ': ' + cursor.clickSquash(clicks, t));
  assert.equal(cursor.clickSquash([], 1), 1);
});

test('touch marker: fades in before a press, holds, and fades out after the release', () => {
  const clicks = [{ t: 2, d: true }, { t: 2.2, d: false }];
  const cases = [[1, 0], [1.4, 0], [1.65, 1], [2.1, 1], [2.7, 1], [3.4, 0], [5, 0]];
  for (const [t, expected] of cases) assert.ok(near(cursor.touchOpacity(clicks, t), expected, 1e-9), 't=' + t + ': ' + cursor.touchOpacity(clicks, t));
  const fadingIn = cursor.touchOpacity(clicks, 1.525);
  assert.ok(near(fadingIn, 0.5, 1e-9), String(fadingIn));
  const fadingOut = cursor.touchOpacity(clicks, 3.05);
  assert.ok(fadingOut > 0 && fadingOut < 1);
  assert.equal(cursor.touchOpacity([], 2), 0);
});

test('the cursor key changes only with what the overlay shows', () => {
  const state = { cursorTrack: track, cursorSettings: { visible: true, size: 1, smoothing: 0 }, cursorSmoothed: null };
  assert.equal(cursor.cursorKey(state, 0.5), '0.2500,0.1250,arrow,1.000');
  assert.equal(cursor.cursorKey({ ...state, cursorSettings: { visible: false, size: 1, smoothing: 0 } }, 0.5), '');
  assert.equal(cursor.cursorKey({ ...state, cursorSettings: null }, 0.5), '');
  const touch = { ...state, cursorSettings: { visible: true, size: 1, smoothing: 0, style: 'touch' } };
  assert.equal(cursor.cursorKey(touch, 0), 'touch-off');
  assert.equal(cursor.cursorKey(touch, 1.1), 'touch,0.5000,0.3250,1.000,0.700');
});

test('cursor scale: canvas over capture width times size; size 0 and a missing width count as 1', () => {
  assert.equal(cursor.cursorScale(540, { capW: 1080 }, { size: 2 }), 1);
  assert.equal(cursor.cursorScale(540, { capW: 1080 }, { size: 0 }), 0.5);
  assert.equal(cursor.cursorScale(540, {}, { size: 1.5 }), 1.5);
});

test('a cursor image without a record or image falls back to the first loaded one with a record', () => {
  const sprites = new Map([['hand', 'H'], ['arrow', 'A']]);
  assert.equal(cursor.pickSprite(sprites, track.cursors, 'arrow').image, 'A');
  assert.equal(cursor.pickSprite(sprites, track.cursors, 'hand').image, 'A');
  assert.equal(cursor.pickSprite(new Map(), track.cursors, 'arrow'), null);
});

// A 2D context that records what is drawn.
function recordingContext() {
  const calls = [];
  const ctx = { calls, globalAlpha: 1 };
  for (const name of ['save', 'restore', 'beginPath', 'arc', 'fill', 'stroke', 'drawImage', 'scale', 'moveTo', 'lineTo', 'closePath']) {
    ctx[name] = (...args) => calls.push([name, ...args, name === 'fill' || name === 'arc' ? ctx.globalAlpha : undefined].filter((v) => v !== undefined));
  }
  return ctx;
}

test('the pointer image is drawn at the position less its hot spot, squashed by a press', () => {
  const state = {
    cursorTrack: { ...track, cursors: { arrow: { file: 'a.png', hx: 0.5, hy: 0.25, w: 20, h: 40 } } },
    cursorSprites: new Map([['arrow', 'IMG']]),
    cursorSettings: { visible: true, size: 2, smoothing: 0 },
    cursorSmoothed: null,
  };
  // Canvas 540 wide for a 1080-wide capture at size 2: scale 1; at 1.1 s the press squashes to 0.7.
  const ctx = recordingContext();
  cursor.drawCursorOverlay(ctx, state, 540, 1000, 1.1);
  const [name, image, x, y, w, h] = ctx.calls[0];
  assert.equal(name, 'drawImage');
  assert.equal(image, 'IMG');
  assert.ok(near(w, 14) && near(h, 28));
  assert.ok(near(x, 0.5 * 540 - 7) && near(y, 0.325 * 1000 - 7));
  // Hidden, or without settings: nothing.
  const none = recordingContext();
  cursor.drawCursorOverlay(none, { ...state, cursorSettings: { visible: false, size: 1, smoothing: 0 } }, 540, 1000, 1.1);
  cursor.drawCursorOverlay(none, { ...state, cursorSettings: null }, 540, 1000, 1.1);
  assert.equal(none.calls.length, 0);
});

test('without a usable image the built-in arrow is drawn from its tip', () => {
  globalThis.document = {
    createElement: () => ({ getContext: () => recordingContext() }),
  };
  const state = { cursorTrack: track, cursorSprites: new Map(), cursorSettings: { visible: true, size: 1, smoothing: 0 }, cursorSmoothed: null };
  const ctx = recordingContext();
  cursor.drawCursorOverlay(ctx, state, 1080, 1000, 0.5);
  const [name, , x, y, w, h] = ctx.calls[0];
  assert.equal(name, 'drawImage');
  assert.deepEqual([x, y, w, h], [0.25 * 1080, 0.125 * 1000, 17, 23]);
});

test('the touch marker is a translucent circle of 55 units radius, only around presses', () => {
  const state = { cursorTrack: track, cursorSprites: new Map(), cursorSettings: { visible: true, size: 1, smoothing: 0, style: 'touch' }, cursorSmoothed: null };
  const early = recordingContext();
  cursor.drawCursorOverlay(early, state, 1080, 1000, 0.1);
  assert.equal(early.calls.length, 0);
  const held = recordingContext();
  cursor.drawCursorOverlay(held, state, 1080, 1000, 1.1);
  const arc = held.calls.find((c) => c[0] === 'arc');
  assert.ok(near(arc[1], 540) && near(arc[2], 325));
  assert.ok(near(arc[3], 55 * 0.7), String(arc[3]));
  assert.equal(arc[arc.length - 1], 1); // full opacity while pressed
  // Halfway through the fade after the release: half opacity, full size.
  const fading = recordingContext();
  cursor.drawCursorOverlay(fading, state, 1080, 1000, 2.05);
  const faded = fading.calls.find((c) => c[0] === 'arc');
  assert.ok(near(faded[3], 55));
  assert.ok(near(faded[faded.length - 1], 0.5), String(faded[faded.length - 1]));
});

// A loader whose loads finish when the test says: started records the order they began in.
function heldLoader() {
  const started = [];
  const finishers = new Map();
  const start = (i) => new Promise((resolve) => { started.push(i); finishers.set(i, () => resolve('frame ' + i)); });
  const finish = async (i) => { finishers.get(i)(); for (let k = 0; k < 5; ++k) await Promise.resolve(); };
  return { started, start, finish };
}

test('frame loads: a few at a time, the frame to show before what was queued, prefetches last', async () => {
  const loader = heldLoader();
  const loads = new screen.FrameLoads(loader.start, 2);
  loads.request(10, 'prefetch');
  loads.request(11, 'prefetch');
  loads.request(12, 'prefetch');
  loads.request(13, 'prefetch');
  const shown = loads.request(40, 'show');
  loads.request(41, 'prefetch');
  assert.deepEqual(loader.started, [10, 11]);
  // The same frame asked again shares the load.
  assert.equal(loads.request(40, 'show'), shown);
  await loader.finish(10);
  assert.deepEqual(loader.started, [10, 11, 40]);
  await loader.finish(40);
  assert.equal(await shown, 'frame 40');
  assert.deepEqual(loader.started, [10, 11, 40, 12]);
});

test('frame loads: what a scrub passed is dropped unless someone needs it', async () => {
  const loader = heldLoader();
  const loads = new screen.FrameLoads(loader.start, 1);
  loads.request(0, 'show');
  const passed = loads.request(5, 'show');
  const needed = loads.request(6, 'need');
  const prefetched = loads.request(7, 'prefetch');
  const raised = loads.request(8, 'prefetch');
  assert.equal(loads.request(8, 'show'), raised);
  loads.keepOnly((i) => i >= 30);
  assert.equal(await passed, null);
  assert.equal(await prefetched, null);
  assert.equal(await raised, null);
  const last = loads.request(30, 'show');
  await loader.finish(0);
  assert.deepEqual(loader.started, [0, 30]);
  await loader.finish(30);
  assert.equal(await last, 'frame 30');
  assert.deepEqual(loader.started, [0, 30, 6]);
  await loader.finish(6);
  assert.equal(await needed, 'frame 6');
});

test('frame loads: clearing drops every queued load, needed ones too, and starts none of them', async () => {
  const loader = heldLoader();
  const loads = new screen.FrameLoads(loader.start, 1);
  const running = loads.request(0, 'need');
  const needed = loads.request(6, 'need');
  const shown = loads.request(7, 'show');
  loads.clear();
  assert.equal(await needed, null);
  assert.equal(await shown, null);
  await loader.finish(0);
  assert.equal(await running, 'frame 0');
  assert.deepEqual(loader.started, [0]);
});

test('frame loads: a load that fails resolves to nothing and the next one starts', async () => {
  const loads = new screen.FrameLoads((i) => (i === 1 ? Promise.reject(new Error('gone')) : Promise.resolve('frame ' + i)), 1);
  const failed = loads.request(1, 'show');
  const next = loads.request(2, 'prefetch');
  assert.equal(await failed, null);
  assert.equal(await next, 'frame 2');
});

test('a device screen shows its content at the content\'s aspect, filled and cropped evenly', () => {
  const cases = [
    // content w, h, screen w, h → window
    [[1920, 1080, 9, 19.5], { u0: 0.5 - (9 / 19.5) / (1920 / 1080) / 2, u1: 0.5 + (9 / 19.5) / (1920 / 1080) / 2, v0: 0, v1: 1 }],
    [[1080, 1920, 16, 9], { u0: 0, u1: 1, v0: 0.5 - (1080 / 1920) / (16 / 9) / 2, v1: 0.5 + (1080 / 1920) / (16 / 9) / 2 }],
    [[900, 1950, 0.0713, 0.1545], { u0: 0, u1: 1, v0: 0, v1: 1 }], // nearly the screen's aspect: next to nothing is cropped
    [[200, 100, 1, 1], { u0: 0.25, u1: 0.75, v0: 0, v1: 1 }],
    [[100, 200, 1, 1], { u0: 0, u1: 1, v0: 0.25, v1: 0.75 }],
  ];
  for (const [[cw, ch, sw, sh], expected] of cases) {
    const w = screen.coverWindow(cw, ch, sw, sh);
    for (const k of ['u0', 'u1', 'v0', 'v1']) assert.ok(near(w[k], expected[k], 1e-3), `${cw}x${ch} on ${sw}x${sh}: ${k}=${w[k]}`);
    // What shows has the screen's aspect in content pixels: no stretch.
    assert.ok(near(((w.u1 - w.u0) * cw) / ((w.v1 - w.v0) * ch), sw / sh, 2e-3), `${cw}x${ch} on ${sw}x${sh}`);
  }
  // Without sizes the whole content shows.
  for (const args of [[undefined, 1080, 9, 19.5], [1920, 0, 9, 19.5], [1920, 1080, Number.NaN, 19.5], [1920, 1080, 9, -1]]) {
    assert.deepEqual(screen.coverWindow(...args), { u0: 0, u1: 1, v0: 0, v1: 1 });
  }
});
