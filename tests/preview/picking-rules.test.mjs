// The pure rules of the picking layer: page zoom, hit-test choice, drag arming, centre snap and
// the text rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const pick = require('../../src/preview/page/plinkwave-picking.js');

test('page zoom is the first number of the body transform, else 1', () => {
  assert.equal(pick.pageZoom('matrix(0.5, 0, 0, 0.5, 0, 0)'), 0.5);
  for (const none of ['none', undefined, '', 'matrix(abc)', 'matrix(0, 0, 0, 0, 0, 0)', 'matrix(-2, 0, 0, 1, 0, 0)']) {
    assert.equal(pick.pageZoom(none), 1);
  }
});

test('the hit test keeps the highest z-index, then the smaller element, then the topmost', () => {
  assert.equal(pick.pickIndex([]), -1);
  assert.equal(pick.pickIndex([{ zIndex: NaN, area: 10 }, { zIndex: 10, area: 9999 }]), 1);
  assert.equal(pick.pickIndex([{ zIndex: 0, area: 500 }, { zIndex: NaN, area: 100 }]), 1);
  assert.equal(pick.pickIndex([{ zIndex: 2, area: 100 }, { zIndex: 2, area: 100 }]), 0);
  assert.equal(pick.pickIndex([{ zIndex: -1, area: 1 }, { zIndex: NaN, area: 50 }]), 1);
});

test('a drag arms only past 4 viewport pixels and 3 screen pixels', () => {
  assert.equal(pick.armsDrag(3, 0, 3, 0), false);  // a 3-pixel move stays a click
  assert.equal(pick.armsDrag(10, 0, 2, 0), false); // scaled-down page: far in the viewport, near on screen
  assert.equal(pick.armsDrag(3, 3, 3, 0), true);
  assert.equal(pick.armsDrag(4, 0, 3, 0), true);
});

test('the centre snap corrects within the threshold, in CSS pixels, and respects the x lock', () => {
  assert.equal(pick.snapThreshold(800), 6);
  assert.equal(pick.snapThreshold(2000), 12);
  const comp = { left: 0, top: 0, width: 1000, height: 500 };
  const near = { left: 445, top: 200, width: 100, height: 40 }; // centre 495, 220: 5 px left of centre
  assert.deepEqual(pick.centreSnap(comp, near, 0.5, false, 1000), { snapX: true, snapY: false, dx: 10, dy: 0 });
  assert.deepEqual(pick.centreSnap(comp, near, 1, true, 1000), { snapX: false, snapY: false, dx: 0, dy: 0 });
  const both = { left: 452, top: 227, width: 100, height: 40 };
  const s = pick.centreSnap(comp, both, 1, false, 1000);
  assert.deepEqual([s.snapX, s.snapY, s.dx, s.dy], [true, true, -2, 3]);
});

test('text elements: split nodes, or text tags whose children are all line breaks', () => {
  assert.equal(pick.isTextElement('DIV', false, []), true);
  assert.equal(pick.isTextElement('div', false, ['BR', 'br']), true);
  assert.equal(pick.isTextElement('div', false, ['span']), false);
  assert.equal(pick.isTextElement('IMG', false, []), false);
  assert.equal(pick.isTextElement('section', true, ['span']), true);
});

test('descriptions cut markup at 500 characters and drop one trailing line feed', () => {
  assert.equal(pick.cutMarkup('x'.repeat(501)), 'x'.repeat(500) + '...');
  assert.equal(pick.cutMarkup('x'.repeat(500)), 'x'.repeat(500));
  assert.equal(pick.trimText('Hello\n\n'), 'Hello\n');
  assert.equal(pick.trimText('\n'), null);
  assert.equal(pick.inlinePixels('12.5px'), 12.5);
  assert.equal(pick.inlinePixels(''), 0);
});

test('modifier keys: Ctrl turns the snap off, Alt or Ctrl+Shift duplicates, Escape or Ctrl-Return ends an edit', () => {
  const cases = [
    // keys held                              snap off  duplicate
    [{}, false, false],
    [{ ctrlKey: true }, true, false],
    [{ metaKey: true }, false, false],
    [{ altKey: true }, false, true],
    [{ ctrlKey: true, shiftKey: true }, false, true],
    [{ shiftKey: true }, false, false],
    [{ altKey: true, ctrlKey: true }, true, true],
  ];
  for (const [keys, snapOff, duplicate] of cases) {
    assert.equal(pick.snapsOff(keys), snapOff, `snap off with ${JSON.stringify(keys)}`);
    assert.equal(pick.duplicatesDrag(keys), duplicate, `duplicate with ${JSON.stringify(keys)}`);
  }
  const edits = [
    [{ key: 'Escape' }, true],
    [{ key: 'Enter', ctrlKey: true }, true],
    [{ key: 'Enter' }, false],
    [{ key: 'Enter', metaKey: true }, false],
    [{ key: 'Enter', shiftKey: true }, false],
    [{ key: 'a', ctrlKey: true }, false],
  ];
  for (const [event, ends] of edits) assert.equal(pick.endsTextEdit(event), ends, JSON.stringify(event));
});
