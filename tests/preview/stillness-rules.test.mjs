// When an exported frame may be answered "unchanged" instead of drawn: which tweens reach the
// scene's picture and when, effects that move with time, and the verdict against the last drawn
// frame. Timelines are real GSAP timelines.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import gsapModule from '../../node_modules/gsap/dist/gsap.js';
import * as still from '../../src/preview/page/plinkwave-stillness.js';

const gsap = gsapModule.gsap || gsapModule;

class PageNode { opacity = 1; x = 0; } // stands for a page element: drawn outside the picture
const outside = (cap) => (target) => target instanceof PageNode || target === cap;

test('only children that reach the picture give spans, nested timelines and repeats whole', () => {
  const tl = gsap.timeline({ paused: true });
  const cap = {};
  const device = { x: 0 };
  const text = new PageNode();
  tl.fromTo(text, { opacity: 0 }, { opacity: 1, duration: 1 }, 0);          // page element: no span
  tl.fromTo(device, { x: 0 }, { x: 1, duration: 0.5 }, 1);                   // [1, 1.5]
  tl.set(device, { x: 2 }, 2);                                               // [2, 2]
  tl.to(text, { opacity: 0, duration: 0.2, onUpdate() {} }, 3);              // callback: [3, 3.2]
  tl.call(() => {}, null, 4);                                                // callback: [4, 4]
  const inner = gsap.timeline();
  inner.to(text, { x: 1, duration: 0.1 }).to(device, { x: 3, duration: 0.4 });
  tl.add(inner, 5);                                                          // whole: [5, 5.5]
  const pageOnly = gsap.timeline();
  pageOnly.to(text, { x: 2, duration: 1 });
  tl.add(pageOnly, 6);                                                       // page element only
  tl.to(device, { x: 4, duration: 0.25, repeat: 1, yoyo: true }, 8);         // [8, 8.5]
  tl.to(device, { x: 5, duration: 0.25, repeat: -1 }, 9);                    // endless
  tl.set(cap, {}, 10);                                                       // the end cap
  const spans = still.pictureSpans(tl, outside(cap)).map(([s, e]) => [s, Number.isFinite(e) ? +e.toFixed(6) : e]);
  assert.deepEqual(spans, [[1, 1.5], [2, 2], [3, 3.2], [4, 4], [5, 5.5], [8, 8.5], [9, Infinity]]);
  assert.deepEqual(still.pictureSpans(null, outside(cap)), []);
});

test('quiet between two times: values hold before a span and after it, its ends count as changing', () => {
  const spans = [[1, 1.5], [2, 2]];
  const table = [
    ['both before the first span', 0, 0.9, true],
    ['between spans', 1.6, 1.9, true],
    ['after all spans', 2.1, 3, true],
    ['backwards, between spans', 1.9, 1.6, true],
    ['across a span', 0.5, 1.6, false],
    ['into a span', 0.9, 1.1, false],
    ['on a span start', 0.5, 1, false],
    ['from a span end', 1.5, 1.6, false],
    ['the same time inside a span', 1.2, 1.2, false],
    ['onto a zero-length set', 1.9, 2, false],
    ['across a zero-length set', 1.9, 2.1, false],
    ['not a number', NaN, 1.9, false],
  ];
  for (const [name, a, b, quiet] of table) assert.equal(still.quietBetween(spans, a, b), quiet, name);
  assert.equal(still.quietBetween([[0, Infinity]], 5, 6), false, 'endless');
  assert.equal(still.quietBetween([], 0, 100), true, 'nothing moves');
});

test('motion blur and the animated background move with time; other effects do not', () => {
  const table = [
    [null, null, false],
    [{ motionBlur: { enabled: true } }, null, true],
    [{ motionBlur: { enabled: false }, bloom: { enabled: true }, dof: { enabled: true } }, null, false],
    [null, { color: '#112233' }, false],
    [null, { color: '#112233', dynamic: { speed: 1 } }, true],
    [null, { image: 'a.png' }, false],
  ];
  for (const [effects, background, moving] of table) {
    assert.equal(still.dependsOnTime(effects, background), moving, JSON.stringify([effects, background]));
  }
});

test('a frame is unchanged only against the last drawn frame of the same export with the same state', () => {
  const last = { session: 's', frame: 4, time: 0.4, spans: [], key: 'k' };
  const now = { time: 0.5, spans: [[1, 2]], key: 'k' };
  const table = [
    ['the same state, quiet', last, now, { session: 's', frame: 5 }, 4],
    ['another export', last, now, { session: 't', frame: 5 }, null],
    ['another state', last, { ...now, key: 'j' }, { session: 's', frame: 5 }, null],
    ['unsure now', last, null, { session: 's', frame: 5 }, null],
    ['nothing drawn yet', undefined, now, { session: 's', frame: 5 }, null],
    ['not a later frame', last, now, { session: 's', frame: 4 }, null],
    ['a tween runs in between', last, { ...now, time: 1.2 }, { session: 's', frame: 5 }, null],
  ];
  for (const [name, before, current, ask, since] of table) assert.equal(still.unchangedSince(before, current, ask), since, name);
});

test('object ids tell objects apart and stay the same for one object', () => {
  const a = {};
  const b = {};
  assert.equal(still.objectId(a), still.objectId(a));
  assert.notEqual(still.objectId(a), still.objectId(b));
  assert.equal(still.objectId(null), 0);
  assert.equal(still.objectId(undefined), 0);
});

test('the page elements state: their markup and view, none while something may move them by itself', () => {
  const settled = { markup: '<body><div style="opacity: 1">Hi</div></body>', view: [1920, 1080, 1, 0, 0],
    pictureSources: ['plinkwave-asset://a/logo.png'] };
  const state = still.pageElementsState(settled);
  assert.equal(typeof state, 'string');
  assert.equal(still.pageElementsState({ ...settled }), state, 'the same elements, the same state');
  const others = [
    ['another style', { ...settled, markup: '<body><div style="opacity: 0.5">Hi</div></body>' }],
    ['another text', { ...settled, markup: '<body><div style="opacity: 1">Ho</div></body>' }],
    ['another view size', { ...settled, view: [1280, 720, 1, 0, 0] }],
    ['scrolled', { ...settled, view: [1920, 1080, 1, 0, 4] }],
  ];
  for (const [name, now] of others) {
    const other = still.pageElementsState(now);
    assert.equal(typeof other, 'string', name);
    assert.notEqual(other, state, name);
  }
  const unsure = [
    ['nothing read', null],
    ['no markup', { view: [1, 1, 1, 0, 0] }],
    ['a style animation runs', { ...settled, animationsRunning: true }],
    ['fonts load', { ...settled, fontsLoading: true }],
    ['a picture loads', { ...settled, picturesLoading: true }],
    ['a media element', { ...settled, mediaShown: true }],
    ['a canvas shown', { ...settled, canvasShown: true }],
    ['an animated picture', { ...settled, pictureSources: ['plinkwave-asset://a/logo.png', 'plinkwave-asset://a/spin.GIF'] }],
    ['a vector picture', { ...settled, pictureSources: ['data:image/svg+xml;base64,AAAA'] }],
  ];
  for (const [name, now] of unsure) assert.equal(still.pageElementsState(now), null, name);
});

test('pictures that may move by themselves are told by their source', () => {
  const table = [
    ['a.gif', true], ['a.webp?x=1', true], ['a.svg#v', true], ['a.apng', true], ['data:image/gif;base64,R0', true],
    ['a.png', false], ['a.jpg', false], ['data:image/png;base64,iV', false], ['gif.png', false], ['', false], [null, false],
  ];
  for (const [source, moving] of table) assert.equal(still.mayMoveByItself(source), moving, String(source));
});
