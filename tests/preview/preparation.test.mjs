// The page's background preparation of hidden compositions: one at a time, each once, and only
// once the page has gone without an edit for the quiet time, so that an edit never waits behind it.
import { test } from 'node:test';
import assert from 'node:assert/strict';

import { PreparationQueue, PREPARE_QUIET_MS, PREPARE_LATER } from '../../src/preview/page/plinkwave-preparation.js';

// A page clock that moves only when told to; sleepers wake as it passes their time. Each
// preparation runs until the test finishes it, so the order of events is the test's.
function rig({ quietMs = 1000 } = {}) {
  let clock = 0;
  const sleepers = [];
  const events = [];
  const running = new Map();
  let concurrent = 0;
  let mostConcurrent = 0;
  const queue = new PreparationQueue({
    quietMs,
    now: () => clock,
    sleep: (ms) => new Promise((resolve) => sleepers.push({ at: clock + ms, resolve })),
    prepare: (id) => {
      events.push(['prepare', id, clock]);
      concurrent += 1;
      mostConcurrent = Math.max(mostConcurrent, concurrent);
      if (id === 'broken') {
        concurrent -= 1;
        return Promise.reject(new Error('no stage'));
      }
      return new Promise((resolve) => running.set(id, (answer) => {
        concurrent -= 1;
        running.delete(id);
        resolve(answer);
      }));
    },
  });
  // Lets every promise callback that can run, run.
  const settle = async () => {
    for (let i = 0; i < 20; i += 1) await Promise.resolve();
  };
  return {
    queue,
    events,
    get mostConcurrent() { return mostConcurrent; },
    prepared: () => events.filter((e) => e[0] === 'prepare').map((e) => e[1]),
    async advance(ms) {
      clock += ms;
      for (const sleeper of sleepers.splice(0)) {
        if (sleeper.at <= clock) sleeper.resolve();
        else sleepers.push(sleeper);
      }
      await settle();
    },
    async edit() {
      events.push(['edit', clock]);
      queue.noteEdit();
      await settle();
    },
    async finish(id, answer) {
      assert.ok(running.has(id), `${id} is not being prepared`);
      running.get(id)(answer);
      await settle();
    },
    settle,
  };
}

test('the quiet time is a second', () => {
  assert.equal(PREPARE_QUIET_MS, 1000);
});

test('with no edit the compositions are prepared at once, one after another, each once', async () => {
  const r = rig();
  const idle = r.queue.add(['a', 'b', 'a']);
  await r.settle();
  assert.deepEqual(r.prepared(), ['a']);
  r.queue.add(['b', 'c']);
  await r.finish('a');
  assert.deepEqual(r.prepared(), ['a', 'b']);
  await r.finish('b');
  await r.finish('c');
  assert.deepEqual(r.prepared(), ['a', 'b', 'c']);
  assert.equal(r.mostConcurrent, 1);
  await idle;
});

// An edit holds off the next preparation: a run of edits closer together than the quiet time
// sees none start, and the first starts a quiet time after the last of them.
test('edits closer together than the quiet time hold every preparation off', async () => {
  const r = rig({ quietMs: 1000 });
  await r.edit();
  r.queue.add(['a', 'b']);
  await r.settle();
  assert.deepEqual(r.prepared(), []);
  for (let i = 0; i < 5; i += 1) {
    await r.advance(600);
    await r.edit();
    assert.deepEqual(r.prepared(), [], `a preparation started ${600 * (i + 1)} ms in, 600 ms after an edit`);
  }
  await r.advance(999);
  assert.deepEqual(r.prepared(), []);
  await r.advance(1);
  assert.deepEqual(r.events.at(-1), ['prepare', 'a', 4000]);
});

// An edit that comes while one composition is being prepared lets that one end (it cannot be
// stopped half way) but holds the next off.
test('an edit during a preparation holds off the next one', async () => {
  const r = rig({ quietMs: 1000 });
  r.queue.add(['a', 'b']);
  await r.settle();
  assert.deepEqual(r.prepared(), ['a']);
  await r.advance(300);
  await r.edit();
  await r.finish('a');
  assert.deepEqual(r.prepared(), ['a']);
  await r.advance(999);
  assert.deepEqual(r.prepared(), ['a']);
  await r.advance(1);
  assert.deepEqual(r.prepared(), ['a', 'b']);
  assert.deepEqual(r.events.at(-1), ['prepare', 'b', 1300]);
});

test('a failed preparation does not stop the others, and a forgotten composition is not prepared', async () => {
  const r = rig();
  const idle = r.queue.add(['broken', 'gone', 'c']);
  r.queue.forget('gone');
  await r.settle();
  assert.deepEqual(r.prepared(), ['broken', 'c']);
  await r.finish('c');
  await idle;
});

// Once the queue ran dry, compositions queued later (a replacement's new ones) start a new run,
// and idle() settles only after them.
test('compositions queued after the queue ran dry are prepared too', async () => {
  const r = rig();
  const first = r.queue.add(['a']);
  await r.settle();
  await r.finish('a');
  await first;
  let settled = false;
  r.queue.add(['b']).then(() => { settled = true; });
  await r.settle();
  assert.deepEqual(r.prepared(), ['a', 'b']);
  assert.equal(settled, false);
  await r.finish('b');
  assert.equal(settled, true);
  await r.queue.idle();
});

// A preparation that waited to start (for the picture an edit drew) and saw an edit come meanwhile
// does not start: its composition goes back to the head of the queue, for after the quiet time.
test('a composition whose preparation saw an edit come goes back to the head of the queue', async () => {
  const r = rig({ quietMs: 1000 });
  r.queue.add(['a', 'b']);
  await r.settle();
  assert.deepEqual(r.prepared(), ['a']);
  await r.edit();
  assert.equal(r.queue.isQuiet(), false);
  await r.finish('a', PREPARE_LATER);
  assert.deepEqual(r.prepared(), ['a']);
  await r.advance(999);
  assert.deepEqual(r.prepared(), ['a']);
  await r.advance(1);
  assert.equal(r.queue.isQuiet(), true);
  assert.deepEqual(r.prepared(), ['a', 'a']);
  await r.finish('a');
  await r.finish('b');
  assert.deepEqual(r.prepared(), ['a', 'a', 'b']);
});
