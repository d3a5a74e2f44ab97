// Asks for a draw of the shared canvas that come together draw once, with the last drawing asked
// for; whoever needs the picture at once has it drawn at once, and nothing is drawn twice.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import './support/page-specifiers.mjs';

const { CoalescedDraw } = await import('../../src/preview/page/plinkwave-canvas.js');

// A scheduler whose turns run only when the test says so.
function rig() {
  const turns = [];
  const drawn = [];
  const draws = new CoalescedDraw((fn) => turns.push(fn));
  const runTurns = () => {
    while (turns.length > 0) turns.shift()();
  };
  return { draws, drawn, turns, runTurns, ask: (name) => draws.ask(() => drawn.push(name)) };
}

test('asks before the turn draw once, with the last drawing asked for', () => {
  const r = rig();
  r.ask('update callback');
  r.ask('seek');
  r.ask('timeline script');
  assert.deepEqual(r.drawn, []);
  assert.equal(r.turns.length, 1);
  r.runTurns();
  assert.deepEqual(r.drawn, ['timeline script']);
});

test('each turn draws what was asked for since the last one', () => {
  const r = rig();
  r.ask('first');
  r.runTurns();
  r.ask('second');
  r.ask('third');
  r.runTurns();
  r.runTurns();
  assert.deepEqual(r.drawn, ['first', 'third']);
});

test('drawn at once, the asked picture is not drawn again at the turn', () => {
  const r = rig();
  r.ask('seek');
  r.draws.now();
  assert.deepEqual(r.drawn, ['seek']);
  r.runTurns();
  assert.deepEqual(r.drawn, ['seek']);
  r.draws.now();
  assert.deepEqual(r.drawn, ['seek']);
});

test('an ask after drawing at once, before the old turn, draws at that turn', () => {
  const r = rig();
  r.ask('warm-up');
  r.draws.now();
  r.ask('seek');
  r.runTurns();
  assert.deepEqual(r.drawn, ['warm-up', 'seek']);
  assert.equal(r.turns.length, 0);
});

test('waiting for what was asked to be drawn does not draw it ahead of its turn', async () => {
  const r = rig();
  await r.draws.drawn(); // nothing asked: settled at once
  r.ask('seek');
  let drawn = false;
  const waiting = r.draws.drawn().then(() => {
    drawn = true;
  });
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(drawn, false);
  assert.deepEqual(r.drawn, []);
  r.runTurns();
  await waiting;
  assert.deepEqual(r.drawn, ['seek']);
});

test('a drawing that throws leaves nothing pending behind it', () => {
  const r = rig();
  r.draws.ask(() => {
    throw new Error('lost context');
  });
  assert.throws(() => r.runTurns(), /lost context/);
  r.ask('next');
  r.runTurns();
  assert.deepEqual(r.drawn, ['next']);
});

// ---- Paced by the GPU ----------------------------------------------------------------------------

const { GpuPacedTurns } = await import('../../src/preview/page/plinkwave-canvas.js');

// Frames that come only when the test says so, and GPU work that ends only when the test says so.
function pacedRig() {
  const frames = [];
  const drawn = [];
  const turns = new GpuPacedTurns((fn) => frames.push(fn));
  const draws = new CoalescedDraw((fn) => turns.turn(fn));
  const works = [];
  const ask = (name) => draws.ask(() => {
    drawn.push(name);
    let finish;
    let fail;
    const work = new Promise((resolve, reject) => {
      finish = resolve;
      fail = reject;
    });
    works.push({ finish, fail });
    turns.drew(work);
  });
  const settle = () => new Promise((resolve) => setImmediate(resolve));
  const frame = async () => {
    await settle();
    const due = frames.splice(0);
    for (const fn of due) fn();
    await settle();
  };
  return { draws, drawn, frames, works, ask, frame, settle };
}

test('with the GPU idle, asks draw once at the next frame', async () => {
  const r = pacedRig();
  r.ask('timeline script');
  r.ask('seek');
  await r.settle();
  assert.deepEqual(r.drawn, [], 'nothing is drawn before the frame');
  await r.frame();
  assert.deepEqual(r.drawn, ['seek']);
});

test('asks made while the GPU draws wait for it and draw once, a frame after it is done', async () => {
  const r = pacedRig();
  r.ask('first');
  await r.frame();
  assert.deepEqual(r.drawn, ['first']);
  // Asked in separate tasks and frames, all while the GPU still draws the first picture.
  r.ask('timeline script');
  await r.frame();
  r.ask('engine applies the timeline again');
  await r.frame();
  r.ask('seek');
  await r.frame();
  assert.deepEqual(r.drawn, ['first']);
  r.works[0].finish();
  await r.frame();
  assert.deepEqual(r.drawn, ['first'], 'the first frame after the GPU is done goes to the rest of the page');
  await r.frame();
  assert.deepEqual(r.drawn, ['first', 'seek']);
  await r.frame();
  assert.deepEqual(r.drawn, ['first', 'seek']);
});

test('a draw made at once meanwhile is waited for too', async () => {
  const r = pacedRig();
  r.ask('first');
  await r.frame();
  r.ask('seek');
  r.draws.now(); // someone waits for the picture
  assert.deepEqual(r.drawn, ['first', 'seek']);
  r.ask('restyle of the scene');
  r.works[0].finish();
  await r.frame();
  await r.frame();
  assert.deepEqual(r.drawn, ['first', 'seek'], 'the draw made at once is still on the GPU');
  r.works[1].finish();
  await r.frame();
  await r.frame();
  assert.deepEqual(r.drawn, ['first', 'seek', 'restyle of the scene']);
});

test('a failed wait for the GPU does not stop the draws', async () => {
  const r = pacedRig();
  r.ask('first');
  await r.frame();
  r.ask('next');
  r.works[0].fail(new Error('context lost'));
  await r.frame();
  await r.frame();
  assert.deepEqual(r.drawn, ['first', 'next']);
});

// ---- The page's next frame ----------------------------------------------------------------------

const { atNextFrame, FRAME_WAIT_LIMIT_MS } = await import('../../src/preview/page/plinkwave-canvas.js');

// A shown page whose frames come only when the test says so, on a clock the test moves.
function withShownPage(t) {
  const frames = [];
  const saved = { raf: globalThis.requestAnimationFrame, document: globalThis.document };
  globalThis.requestAnimationFrame = (fn) => frames.push(fn);
  globalThis.document = { hidden: false };
  t.mock.timers.enable({ apis: ['setTimeout'] });
  t.after(() => {
    globalThis.requestAnimationFrame = saved.raf;
    globalThis.document = saved.document;
  });
  return { frames, runFrames: () => frames.splice(0).forEach((fn) => fn()) };
}

test('a shown page goes on at its next frame, once', (t) => {
  const page = withShownPage(t);
  let runs = 0;
  atNextFrame(() => (runs += 1));
  assert.equal(runs, 0);
  page.runFrames();
  assert.equal(runs, 1);
  t.mock.timers.tick(FRAME_WAIT_LIMIT_MS);
  assert.equal(runs, 1);
});

test('a shown page that gets no frames goes on after the limit, once', (t) => {
  const page = withShownPage(t);
  let runs = 0;
  atNextFrame(() => (runs += 1));
  t.mock.timers.tick(FRAME_WAIT_LIMIT_MS - 1);
  assert.equal(runs, 0);
  t.mock.timers.tick(1);
  assert.equal(runs, 1);
  page.runFrames();
  assert.equal(runs, 1);
});

test('a hidden page goes on at the end of the task', async (t) => {
  const page = withShownPage(t);
  globalThis.document = { hidden: true };
  let runs = 0;
  atNextFrame(() => (runs += 1));
  assert.equal(runs, 0);
  await Promise.resolve();
  assert.equal(runs, 1);
  assert.equal(page.frames.length, 0);
});
