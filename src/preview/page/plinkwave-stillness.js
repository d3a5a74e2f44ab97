// Whether an exported frame can differ from the last one the page drew for the same export: when
// nothing that reaches the scene's picture has moved since (no tween of a 3D object, camera rig,
// callout or other value runs in between, the screens show the same recording frame and cursor,
// no effect depends on time, the scene graph stands as it stood), the page answers "unchanged"
// instead of drawing and the engine encodes the frame it already holds again. Page elements
// (texts, logos) are not part of that picture: they are pictured from the view, which is asked
// again only when their state text (pageElementsState) has changed. Whatever this cannot be
// sure of is drawn.
//
// The pure rules are exported for node's test runner; the page part runs only in a page.

// ---- Pure rules --------------------------------------------------------------------------------

const CALLBACKS = ['onStart', 'onUpdate', 'onComplete', 'onRepeat', 'onReverseComplete', 'onInterrupt'];

function runsCallbacks(animation) {
  const vars = animation && animation.vars;
  return !!vars && CALLBACKS.some((name) => typeof vars[name] === 'function');
}

// Whether a child of a timeline can change the picture: one with callbacks or without targets
// can do anything; a tween whose every target is drawn elsewhere (`drawnElsewhere`) cannot.
export function reachesPicture(child, drawnElsewhere) {
  if (runsCallbacks(child)) return true;
  if (typeof child.getChildren === 'function') {
    return child.getChildren(true, true, true).some((inner) => reachesPicture(inner, drawnElsewhere));
  }
  const targets = typeof child.targets === 'function' ? child.targets() : [];
  if (targets.length === 0) return true;
  return targets.some((target) => !drawnElsewhere(target));
}

// The spans [start, end] of the timeline's own time in which a child that reaches the picture
// changes values; a nested timeline counts as one span. An endless or unreadable one spans all.
export function pictureSpans(timeline, drawnElsewhere) {
  const spans = [];
  const children = timeline && typeof timeline.getChildren === 'function' ? timeline.getChildren(false, true, true) : [];
  for (const child of children) {
    if (!reachesPicture(child, drawnElsewhere)) continue;
    const start = Number(child.startTime());
    const scale = typeof child.timeScale === 'function' ? Number(child.timeScale()) : 1;
    const total = Number(child.totalDuration());
    const endless = typeof child.repeat === 'function' && child.repeat() < 0;
    const end = scale > 0 && !endless ? start + total / scale : Infinity;
    spans.push([Number.isFinite(start) ? start : -Infinity, Number.isFinite(end) ? end : Infinity]);
  }
  return spans;
}

// True when no span lets a value differ between times a and b: a tween holds its values before
// its start and after its end; times on a span's ends count as changing.
export function quietBetween(spans, a, b) {
  const lo = Math.min(a, b);
  const hi = Math.max(a, b);
  if (!Number.isFinite(lo) || !Number.isFinite(hi)) return false;
  return spans.every(([start, end]) => hi < start || lo > end);
}

// Effects and backgrounds whose picture moves with time by itself: motion blur (it blurs by the
// movement since the frame before) and the animated gradient background.
export function dependsOnTime(effects, background) {
  const blur = effects && effects.motionBlur;
  if (blur && blur.enabled === true) return true;
  return !!(background && background.dynamic);
}

// The verdict on frame `ask.frame` of export `ask.session`, given the last frame drawn for it
// (`last`, or none) and what stands now (`now`: {time, spans, key}, or null when unsure).
export function unchangedSince(last, now, ask) {
  if (!last || !now || last.session !== ask.session || last.key !== now.key) return null;
  if (!(last.frame < ask.frame)) return null;
  return quietBetween(now.spans, last.time, now.time) ? last.frame : null;
}

// Sources of pictures that may move by themselves (animated formats, vector drawings that may
// carry animations of their own).
const MOVING_PICTURE = /^data:image\/(gif|webp|svg|apng)|\.(gif|webp|svg|svgz|apng)([?#]|$)/i;

export function mayMoveByItself(source) {
  return typeof source === 'string' && MOVING_PICTURE.test(source);
}

// The state text of the page elements' picture: equal texts mean an equal picture. `now` holds
// the page's markup (its inline styles are where the timelines put their values), the view's size
// and scroll, and whatever moves the picture outside the markup; null when something may change it
// by itself (an animation or transition of the page's styles running, fonts or pictures still
// loading, a picture that may be animated, a media or frame element, a canvas shown).
export function pageElementsState(now) {
  if (!now || typeof now.markup !== 'string') return null;
  if (now.animationsRunning || now.fontsLoading || now.picturesLoading || now.mediaShown || now.canvasShown) return null;
  if ((now.pictureSources || []).some(mayMoveByItself)) return null;
  return JSON.stringify([now.view || null, now.markup]);
}

// ---- Page side ---------------------------------------------------------------------------------

const objectIds = new WeakMap();
let nextObjectId = 1;

// A number per object, for telling one object from another in a state text.
export function objectId(object) {
  if (object === null || object === undefined) return 0;
  if (typeof object !== 'object' && typeof object !== 'function') return String(object);
  let id = objectIds.get(object);
  if (!id) {
    id = nextObjectId++;
    objectIds.set(object, id);
  }
  return id;
}

function texturesOf(material, out) {
  for (const value of Object.values(material)) {
    if (value && value.isTexture) out.push(objectId(value), objectId(value.image));
  }
}

function describeObject(node, out) {
  out.push(node.id, node.visible ? 1 : 0);
  for (const part of [node.position, node.quaternion, node.scale]) {
    if (part && typeof part.toArray === 'function') out.push(...part.toArray());
  }
  if (node.isLight) out.push(node.intensity, node.color ? node.color.getHex() : 0);
  const materials = Array.isArray(node.material) ? node.material : node.material ? [node.material] : [];
  for (const material of materials) {
    out.push(objectId(material), material.version, material.visible ? 1 : 0, material.opacity,
      material.transparent ? 1 : 0, material.color ? material.color.getHex() : '-');
    texturesOf(material, out);
  }
}

// The scene graph as it stands: every object's place, visibility, materials and textures, the
// camera, and the scene's background.
function sceneText(handle) {
  const out = [];
  const scene = handle.scene;
  const camera = handle.camera;
  if (!scene || !camera || typeof scene.traverse !== 'function') return null;
  scene.traverse((node) => describeObject(node, out));
  describeObject(camera, out);
  out.push(camera.fov, camera.zoom, camera.near, camera.far, camera.aspect);
  out.push(objectId(scene.background), objectId(scene.backgroundNode), objectId(scene.environment));
  const renderer = handle.renderer;
  if (renderer) out.push(renderer.toneMappingExposure);
  return out.join(',');
}

function drawnElsewhereIn(timeline) {
  const cap = timeline.__pwCap;
  return (target) => (typeof Element !== 'undefined' && target instanceof Element) || (cap !== undefined && target === cap);
}

// What stands now for composition `id` as far as its picture goes, or null when unsure.
function describeNow(id, ask) {
  const handle = (window.__plinkwaveScenes || {})[id];
  const timeline = (window.__timelines || {})[id];
  if (!handle || handle.__disposed || !timeline || typeof timeline.time !== 'function') return null;
  const time = Number(timeline.time());
  if (!Number.isFinite(time)) return null;
  const effects = (window.__postFXConfigs || {})[id] || null;
  const background = (window.__sceneBackgrounds || {})[id] || null;
  if (dependsOnTime(effects, background)) return null;
  const screens = [];
  const controllers = typeof window.__pwScreensOf === 'function' ? window.__pwScreensOf(id) : [];
  for (const controller of controllers) {
    const state = typeof controller.stillState === 'function' ? controller.stillState() : null;
    if (state === null) return null;
    screens.push(state);
  }
  const scene = sceneText(handle);
  if (scene === null) return null;
  const spans = pictureSpans(timeline, drawnElsewhereIn(timeline));
  const size = handle.renderer && typeof handle.renderer.getSize === 'function' ? handle.renderer.getSize({ x: 0, y: 0, set(x, y) { this.x = x; this.y = y; return this; } }) : null;
  const key = JSON.stringify([ask.processed === true, ask.reduce === true, size ? [size.x, size.y] : null,
    JSON.stringify(effects), JSON.stringify(background), screens, objectId(timeline), spans, scene]);
  return { time, spans, key };
}

// The last frame drawn for each composition in an export: {session, frame, time, spans, key}.
const lastDrawn = new Map();

// Asked by the capture entry points before a frame of an export is drawn. Answers
// {unchanged: true, since, sceneTime} when the frame equals frame `since` of the same export,
// else {unchanged: false, settle(drawn)}: the caller tells whether it then drew the frame.
function judgeExportFrame(id, ask) {
  let now = null;
  try {
    now = describeNow(id, ask || {});
  } catch (e) {
    now = null;
  }
  const since = unchangedSince(lastDrawn.get(id), now, ask || {});
  if (since !== null) return { unchanged: true, since, sceneTime: now.time };
  return {
    unchanged: false,
    settle(drawn) {
      if (drawn && now) lastDrawn.set(id, { session: ask.session, frame: ask.frame, time: now.time, spans: now.spans, key: now.key });
      else lastDrawn.delete(id);
    },
  };
}

// The page elements as pageElementsState reads them. The paint stamp of a view snapshot sits
// beside the body and is not part of them.
function pageElementsNow() {
  const root = document.documentElement;
  const body = document.body;
  if (!root || !body) return null;
  const attributes = Array.from(root.attributes).map((a) => a.name + '=' + a.value).join(' ');
  const animations = typeof document.getAnimations === 'function' ? document.getAnimations() : [];
  const pictures = Array.from(document.images);
  return {
    markup: attributes + '\n' + (document.head ? document.head.innerHTML : '') + '\n' + body.outerHTML,
    view: [window.innerWidth, window.innerHeight, window.devicePixelRatio, window.scrollX, window.scrollY],
    animationsRunning: animations.some((a) => a.playState === 'running' || a.pending),
    fontsLoading: !!document.fonts && document.fonts.status !== 'loaded',
    picturesLoading: pictures.some((img) => !img.complete),
    pictureSources: pictures.map((img) => img.currentSrc || img.src),
    mediaShown: !!body.querySelector('video, audio, iframe, object, embed, animate, animateMotion, animateTransform, set'),
    canvasShown: Array.from(body.querySelectorAll('canvas')).some((c) => c.getClientRects().length > 0),
  };
}

if (typeof window !== 'undefined') {
  window.__pwJudgeExportFrame = judgeExportFrame;
  window.__pwPageElementsState = function () {
    try {
      return pageElementsState(pageElementsNow());
    } catch (e) {
      return null;
    }
  };
}
