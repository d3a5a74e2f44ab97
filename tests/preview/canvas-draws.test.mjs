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
