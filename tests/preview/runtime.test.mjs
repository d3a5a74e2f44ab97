// The page runtime in a small stand-in document: seeking picks the composition under the
// project time, readiness waits for every timeline, DOM capture restores what it changed,
// warm-up and frame capture read the scene handles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import vm from 'node:vm';

const source = readFileSync(new URL('../../src/preview/page/plinkwave-runtime.js', import.meta.url), 'utf8');

class FakeElement {
  constructor(tag, attributes = {}) {
    this.tagName = tag.toUpperCase();
    this.attributes = { ...attributes };
    this.style = {};
  }
  getAttribute(name) { return Object.hasOwn(this.attributes, name) ? this.attributes[name] : null; }
  hasAttribute(name) { return Object.hasOwn(this.attributes, name); }
  setAttribute(name, value) { this.attributes[name] = String(value); }
  removeAttribute(name) { delete this.attributes[name]; }
  closest() { return null; }
}

function composition(id, start, duration) {
  return new FakeElement('div', { 'data-composition-id': id, 'data-start': String(start), 'data-duration': String(duration) });
}

// A page with these compositions and canvases; the runtime runs in it at once.
function page({ comps = [], canvases = [], timelines, scenes, nativeBase64 = false, performance, root } = {}) {
  const lines = [];
  const posted = [];
  let interval = null;
  const log = (level) => (...args) => lines.push({ level, text: args.join(' ') });
  const window = {
    __timelines: timelines,
    __plinkwaveScenes: scenes,
    webkit: { messageHandlers: { plinkwave: { postMessage: (m) => posted.push(m) } } },
    addEventListener() {},
  };
  const document = {
    documentElement: root || new FakeElement('html', { 'data-width': '1920', 'data-height': '1080' }),
    readyState: 'complete',
    body: { style: {} },
    querySelectorAll(selector) {
      if (selector === '[data-composition-id]') return comps;
      if (selector === 'canvas') return canvases;
      return [];
    },
    addEventListener() {},
  };
  const context = vm.createContext({
    window, document, Uint8Array, Promise, Math, Number, Object, Array, JSON,
    console: { log: log('log'), warn: log('warn'), error: log('error') },
    ...(nativeBase64 ? { btoa, String } : {}),
    ...(performance ? { performance } : {}),
    setInterval(fn) { interval = fn; return 1; },
    clearInterval() { interval = null; },
  });
  vm.runInContext(source, context);
  return {
    window, document, lines, posted,
    tick() { if (interval) interval(); },
    polling() { return interval !== null; },
    texts(level) { return lines.filter((l) => l.level === level).map((l) => l.text); },
  };
}

function recordingTimeline() {
  return { seeks: [], seek(t, suppress) { this.seeks.push([t, suppress]); } };
}

test('seeking two 3 s compositions: boundaries, the very end and outside times', () => {
  const a = recordingTimeline();
  const b = recordingTimeline();
  const renders = { a: 0, b: 0 };
  const comps = [composition('a', 0, 3), composition('b', 3, 3)];
  const p = page({ comps, timelines: { a, b }, scenes: { a: { render: () => renders.a++ }, b: { render: () => renders.b++ } } });
  // Ready at once, which seeks to 0.
  assert.equal(p.window.__projectReady, true);
  assert.equal(p.window.__projectDuration, 6);
  assert.deepEqual(a.seeks, [[0, false]]);

  const shown = () => comps.map((c) => c.style.display);
  p.window.__seekProject(3);
  assert.deepEqual(shown(), ['none', 'block']);
  assert.deepEqual(b.seeks.at(-1), [0, false]);
  p.window.__seekProject(6);
  assert.deepEqual(shown(), ['none', 'block']);
  assert.deepEqual(b.seeks.at(-1), [3, false]);
  const before = renders.b;
  for (const t of [6.01, -0.1]) {
    p.window.__seekProject(t);
    assert.deepEqual(shown(), ['none', 'none'], `t=${t}`);
  }
  assert.equal(renders.b, before, 'a hidden composition is not rendered');
  p.window.__seekProject(1.5);
  assert.deepEqual(shown(), ['block', 'none']);
  assert.deepEqual(a.seeks.at(-1), [1.5, false]);
});

test('a composition without a timeline is shown and rendered with a warning', () => {
  let rendered = 0;
  const comps = [composition('a', 0, 2)];
  const p = page({ comps, timelines: {}, scenes: { a: { render: () => rendered++ } } });
  p.window.__seekProject(1);
  assert.equal(comps[0].style.display, 'block');
  assert.equal(rendered, 1);
  assert.ok(p.texts('warn').includes('[Plinkwave Runtime] No timeline for composition "a"'));
});

test('seeking without compositions warns and does nothing', () => {
  const p = page({ comps: [] });
  p.window.__seekProject(0);
  assert.ok(p.texts('warn').includes('[Plinkwave Runtime] __seekProject called but no compositions found'));
  assert.ok(p.texts('warn').includes('[Plinkwave Runtime] checkReady: no composition divs found in DOM'));
});

test('a warm-up page is never watched for readiness; a page without compositions is', () => {
  const warm = page({ comps: [], root: new FakeElement('html', { 'data-warm-up': '' }) });
  assert.equal(warm.polling(), false);
  assert.equal(warm.window.__projectReady, false);
  assert.deepEqual(warm.lines, [], 'nothing said while the page only warms the process up');
  assert.equal(typeof warm.window.__seekProject, 'function');

  const empty = page({ comps: [] });
  assert.equal(empty.polling(), true);
  assert.ok(empty.texts('warn').includes('[Plinkwave Runtime] checkReady: no composition divs found in DOM'));
});

test('readiness waits for every timeline, then seeks to 0', () => {
  const timelines = { a: recordingTimeline() };
  const marks = [];
  const performance = { mark: (name) => marks.push(name) };
  const p = page({ comps: [composition('a', 0, 1.25), composition('b', 1.25, 2)], timelines, performance });
  assert.equal(p.window.__projectReady, false);
  assert.deepEqual(marks, [], 'no readiness mark while a timeline is missing');
  assert.ok(p.texts('log').includes('[Plinkwave Runtime] Waiting for timelines: b (have: a)'));
  p.tick();
  assert.equal(p.window.__projectReady, false);
  timelines.b = recordingTimeline();
  p.tick();
  assert.equal(p.window.__projectReady, true);
  assert.equal(p.window.__projectDuration, 3.25);
  assert.ok(p.texts('log').includes('[Plinkwave Runtime] Project ready — 2 compositions, 3.25s total'));
  assert.deepEqual(timelines.a.seeks, [[0, false]]);
  assert.equal(p.polling(), false);
  assert.deepEqual(marks, ['pw-project-ready']);
});

test('readiness without any timelines says "none", warns once after 200 ticks and still becomes ready', () => {
  const p = page({ comps: [composition('x', 0, 'oops')] });
  assert.ok(p.texts('log').includes('[Plinkwave Runtime] Waiting for timelines: x (have: none)'));
  for (let i = 0; i < 400; i += 1) p.tick();
  assert.equal(p.window.__projectReady, false);
  assert.deepEqual(p.texts('error'), ['[Plinkwave Runtime] Still waiting for timelines after 10s']);
  assert.equal(p.polling(), true);
  p.window.__timelines = { x: recordingTimeline() };
  p.tick();
  assert.equal(p.window.__projectReady, true);
  assert.equal(p.polling(), false);
});

test('DOM capture on then off restores the body and every canvas, set inline or not', () => {
  const inline = new FakeElement('canvas');
  inline.style.display = 'block';
  const plain = new FakeElement('canvas');
  const p = page({ comps: [composition('a', 0, 1)], canvases: [inline, plain], timelines: { a: recordingTimeline() } });
  p.document.body.style.background = 'rgb(1, 2, 3)';
  p.window.__setDomCaptureMode(true);
  assert.equal(p.window.__domCapture, true);
  assert.equal(p.document.body.style.background, 'transparent');
  assert.equal(inline.style.display, 'none');
  assert.equal(plain.getAttribute('data-pw-prev-display'), '');
  p.window.__setDomCaptureMode(false);
  assert.equal(p.window.__domCapture, false);
  assert.equal(p.document.body.style.background, 'rgb(1, 2, 3)');
  assert.equal(inline.style.display, 'block');
  assert.equal(plain.style.display, '');
  assert.equal(inline.getAttribute('data-pw-prev-display'), null);
  // Off without a saved value leaves an empty background.
  p.window.__pwPrevBodyBg = undefined;
  p.window.__setDomCaptureMode(false);
  assert.equal(p.document.body.style.background, '');
});

test('capture mode is a boolean', () => {
  const p = page({ comps: [composition('a', 0, 1)], timelines: { a: recordingTimeline() } });
  p.window.__setCaptureMode(1);
  assert.equal(p.window.__captureMode, true);
  p.window.__setCaptureMode(0);
  assert.equal(p.window.__captureMode, false);
});

test('warm-up: no handle, no pixel data, visible pixels, and five empty reads', async () => {
  const transparent = new Uint8Array(4 * 100000);
  const visibleLate = new Uint8Array(4 * 100000);
  visibleLate[4 * 99995 + 3] = 255; // on the sampling grid (every 5th pixel)
  let reads = 0;
  const scenes = {
    empty: { readPixels: async () => { reads += 1; return { pixels: null }; } },
    opaque: { readPixels: async () => ({ pixels: visibleLate }) },
    clear: { readPixels: async () => { reads += 1; return { pixels: transparent }; } },
    failing: { readPixels: async () => { throw new Error('boom'); } },
    noRead: {},
  };
  const p = page({ comps: [composition('a', 0, 1)], timelines: { a: recordingTimeline() }, scenes });
  assert.equal(await p.window.__warmupComposition('missing'), false);
  assert.equal(await p.window.__warmupComposition('noRead'), true);
  assert.equal(await p.window.__warmupComposition('empty'), true);
  assert.equal(reads, 1, 'an empty stage answers after the first read');
  assert.equal(await p.window.__warmupComposition('opaque'), true);
  assert.equal(await p.window.__warmupComposition('failing'), true);
  reads = 0;
  assert.equal(await p.window.__warmupComposition('clear'), true);
  assert.equal(reads, 5);
  assert.ok(p.texts('warn').includes('[Plinkwave Runtime] warmup for "clear" exhausted 5 attempts without confirming opaque 3D output.'));
});

test('warm-up compiles first and goes on when compiling fails', async () => {
  const calls = [];
  const handle = {
    scene: {}, camera: {},
    renderer: { compileAsync: async () => { calls.push('compile'); throw new Error('no shaders'); } },
    readPixels: async () => { calls.push('read'); return null; },
  };
  const p = page({ comps: [composition('a', 0, 1)], timelines: { a: recordingTimeline() }, scenes: { a: handle } });
  assert.equal(await p.window.__warmupComposition('a'), true);
  assert.deepEqual(calls, ['compile', 'read']);
  assert.ok(p.texts('warn').includes('[Plinkwave Runtime] warmup compileAsync failed for "a": no shaders'));
});

// A warm-up for the view draws the shown picture and reads no capture. A rebuild seeks (drawing
// the scene) and then warms it up: then the warm-up only waits for that picture to reach the
// screen, unless the canvas holds some other picture (or the page cannot tell).
for (const shown of [undefined, false, true]) test(`warm-up for the view of a scene whose picture the canvas ${shown === undefined ? 'may hold' : shown ? 'holds' : 'does not hold'}`, async () => {
  const calls = [];
  const handle = {
    scene: {}, camera: {},
    renderer: { compileAsync: async () => { calls.push('compile'); } },
    render: () => { calls.push('render'); },
    __shownPictureOut: async () => { calls.push('out'); },
    readPixels: async () => { calls.push('read'); return null; },
  };
  if (shown !== undefined) handle.__showsItsPicture = () => shown;
  const p = page({ comps: [composition('a', 0, 1)], timelines: { a: recordingTimeline() }, scenes: { a: handle } });
  calls.length = 0; // the page's own first draw
  assert.equal(await p.window.__warmupComposition('a', 'view'), true);
  assert.deepEqual(calls, shown ? ['out'] : ['out', 'compile', 'render', 'out']);
  // A warm-up for captures reads whatever the canvas holds.
  calls.length = 0;
  assert.equal(await p.window.__warmupComposition('a'), true);
  assert.deepEqual(calls, ['out', 'compile', 'read']);
});

for (const nativeBase64 of [false, true]) test(`frame capture picks the read, encodes Base64 (${nativeBase64 ? 'native' : 'own'} encoder) and passes the sizes on`, async () => {
  const bytes = Uint8Array.from([0, 1, 2, 250, 251, 252, 253]);
  const result = { pixels: bytes, srcWidth: 4, srcHeight: 2, outWidth: 2, outHeight: 1 };
  const used = [];
  const scenes = {
    both: { readPixels: async () => { used.push('processed'); return result; }, readPixelsRaw: async () => { used.push('raw'); return result; } },
    processedOnly: { readPixels: async () => { used.push('processed'); return result; } },
    noData: { readPixels: async () => ({ srcWidth: 1 }) },
    failing: { readPixels: async () => { throw new Error('lost'); } },
  };
  const p = page({ comps: [composition('a', 0, 1)], timelines: { a: recordingTimeline() }, scenes, nativeBase64 });
  const frame = await p.window.__captureFrameBase64('both', false);
  assert.deepEqual({ ...frame }, { srcWidth: 4, srcHeight: 2, outWidth: 2, outHeight: 1, bottomUp: false, sceneTime: null, data: Buffer.from(bytes).toString('base64') });

  await p.window.__captureFrameBase64('both', true);
  await p.window.__captureFrameBase64('processedOnly', false);
  assert.deepEqual(used, ['raw', 'processed', 'processed']);
  // The read-back's row order is passed on.
  scenes.both.readPixelsRaw = async () => ({ ...result, bottomUp: true });
  assert.equal((await p.window.__captureFrameBase64('both', false)).bottomUp, true);
  // So is the time the frame was drawn at, when it is a number.
  for (const [said, passed] of [[0.35, 0.35], [0, 0], ['0.35', null], [NaN, null], [Infinity, null]]) {
    scenes.both.readPixelsRaw = async () => ({ ...result, sceneTime: said });
    assert.equal((await p.window.__captureFrameBase64('both', false)).sceneTime, passed, `scene time ${said}`);
  }
  const big = Uint8Array.from({ length: 3 * 16384 * 2 + 7 }, (_, i) => (i * 37) & 255);
  scenes.processedOnly.readPixels = async () => ({ ...result, pixels: big });
  assert.equal((await p.window.__captureFrameBase64("processedOnly", true)).data, Buffer.from(big).toString("base64"), "several chunks");
  for (const n of [0, 1, 2, 3, 4, 5]) {
    scenes.processedOnly.readPixels = async () => ({ ...result, pixels: bytes.subarray(0, n) });
    assert.equal((await p.window.__captureFrameBase64('processedOnly', true)).data, Buffer.from(bytes.subarray(0, n)).toString('base64'), `${n} bytes`);
  }
  const linesBefore = p.lines.length;
  assert.equal(await p.window.__captureFrameBase64('missing', true), null);
  assert.equal(p.lines.length, linesBefore, 'no console line for a missing handle');
  assert.equal(await p.window.__captureFrameBase64('noData', true), null);
  assert.equal(await p.window.__captureFrameBase64('failing', true), null);
  assert.ok(p.texts('error').includes('[Plinkwave Runtime] readPixels failed: lost'));
});

test('an export frame the page judges unchanged is answered without a read; a drawn one is settled', async () => {
  const result = { pixels: Uint8Array.from([1, 2, 3, 4]), srcWidth: 1, srcHeight: 1, outWidth: 1, outHeight: 1, sceneTime: 0.5 };
  let reads = 0;
  const scenes = { a: { readPixels: async () => { reads += 1; return reads === 3 ? null : result; } } };
  const p = page({ comps: [composition('a', 0, 1)], timelines: { a: recordingTimeline() }, scenes });
  const asked = [];
  const settled = [];
  let verdict = { unchanged: false };
  p.window.__pwJudgeExportFrame = (id, ask) => {
    asked.push([id, ask.session, ask.frame, ask.processed, ask.reduce]);
    return verdict.unchanged ? verdict : { unchanged: false, settle: (drawn) => settled.push(drawn) };
  };
  // Without a reuse argument the page is not asked.
  assert.equal((await p.window.__captureFrameBase64('a', true, true)).sceneTime, 0.5);
  assert.deepEqual(asked, []);
  // Drawn, and the drawing is settled.
  assert.equal((await p.window.__captureFrameBase64('a', true, true, { session: 's', frame: 3 })).sceneTime, 0.5);
  assert.deepEqual(asked, [['a', 's', 3, true, true]]);
  assert.deepEqual(settled, [true]);
  // A read without pixels is settled as not drawn.
  assert.equal(await p.window.__captureFrameBase64('a', true, true, { session: 's', frame: 4 }), null);
  assert.deepEqual(settled, [true, false]);
  // Unchanged: no read.
  verdict = { unchanged: true, since: 3, sceneTime: 0.5 };
  const readsBefore = reads;
  assert.deepEqual({ ...(await p.window.__captureFrameBase64('a', true, true, { session: 's', frame: 5 })) },
    { unchanged: true, since: 3, sceneTime: 0.5 });
  assert.equal(reads, readsBefore);
});

test('pre-roll renders once and swallows render errors', () => {
  let renders = 0;
  const scenes = { ok: { render: () => renders++ }, broken: { render: () => { throw new Error('x'); } }, noRender: {} };
  const p = page({ comps: [composition('a', 0, 1)], timelines: { a: recordingTimeline() }, scenes });
  assert.equal(p.window.__prerollComposition('ok'), true);
  assert.equal(renders, 1);
  assert.equal(p.window.__prerollComposition('broken'), true);
  assert.equal(p.window.__prerollComposition('noRender'), false);
  assert.equal(p.window.__prerollComposition('missing'), false);
});

// The page's background work waits while edits come: a seek notes one, and a warm-up (a step
// of the rebuild after an edit) notes one as it starts and again as it ends, failing or not.
test('seeks and warm-ups hold the background work off', async () => {
  const calls = [];
  const handle = {
    render: () => { calls.push('render'); },
    __shownPictureOut: async () => { calls.push('out'); },
    __showsItsPicture: () => true,
    readPixels: async () => { calls.push('read'); throw new Error('lost'); },
  };
  const p = page({ comps: [composition('a', 0, 1)], timelines: { a: recordingTimeline() }, scenes: { a: handle } });
  p.window.__pwNoteEdit = () => { calls.push('edit'); };
  calls.length = 0;
  p.window.__seekProject(0.5);
  assert.deepEqual(calls, ['edit', 'render']);
  calls.length = 0;
  assert.equal(await p.window.__warmupComposition('a', 'view'), true);
  assert.deepEqual(calls, ['edit', 'out', 'edit']);
  calls.length = 0;
  assert.equal(await p.window.__warmupComposition('a'), true);
  assert.deepEqual(calls, ['edit', 'out', 'read', 'edit']);
  calls.length = 0;
  assert.equal(await p.window.__warmupComposition('missing', 'view'), false);
  assert.deepEqual(calls, []);
});
