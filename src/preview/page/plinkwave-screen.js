// What a media element shows on its screen mesh: a still picture, or a recording played back
// as its extracted JPEG frames drawn into a canvas with the recorded cursor over them. One
// controller per media element; it draws the frame for the composition's timeline time
// (through the clip's time map) before every render and capture of the composition.
//
// Decoded frames of all controllers share one page-wide budget, so a page with many clips
// holds no more than one budget's worth of pictures.
import * as THREE from 'three/webgpu';
import * as callout from './plinkwave-callout.js';
import { cursorKey, exactCursorKey, drawCursorOverlay, buildSmoothedPath, smoothingAmount } from './plinkwave-cursor.js';
import { objectId } from './plinkwave-stillness.js';

const PREFIX = '[Plinkwave Screen]';
const CURSOR_PREFIX = '[Plinkwave Cursor]';

export const FRAME_CACHE_BYTES = 512 * 1024 * 1024;
export const FRAME_CACHE_MIN = 16;
const DEFAULT_FPS = 30;
const DEFAULT_W = 540;
const DEFAULT_H = 1170;

// ---- Pure rules --------------------------------------------------------------------------------

// The part of the content a device screen shows, as fractions of the content: the content keeps
// its aspect, fills the screen and is cropped evenly on the sides that overhang. Without both
// sizes the whole content shows.
export function coverWindow(contentW, contentH, screenW, screenH) {
  const whole = { u0: 0, u1: 1, v0: 0, v1: 1 };
  const sizes = [contentW, contentH, screenW, screenH];
  if (!sizes.every((n) => typeof n === 'number' && Number.isFinite(n) && n > 0)) return whole;
  const ratio = (screenW / screenH) / (contentW / contentH);
  if (Math.abs(ratio - 1) < 1e-6) return whole;
  if (ratio < 1) return { u0: 0.5 - ratio / 2, u1: 0.5 + ratio / 2, v0: 0, v1: 1 };
  return { u0: 0, u1: 1, v0: 0.5 - 0.5 / ratio, v1: 0.5 + 0.5 / ratio };
}

export function frameFileName(framesKey, index) {
  return framesKey + '_' + String(index + 1).padStart(6, '0') + '.jpg';
}

export function timesFileName(framesKey) {
  return framesKey + '_times.json';
}

// The frame times of a times file when they fit the set: one per frame, strictly increasing.
export function validFrameTimes(json, frameCount) {
  const times = json && json.times;
  if (!Array.isArray(times) || times.length === 0 || times.length !== frameCount) return null;
  for (let i = 0; i < times.length; ++i) {
    if (typeof times[i] !== 'number' || !Number.isFinite(times[i])) return null;
    if (i > 0 && !(times[i] > times[i - 1])) return null;
  }
  return Float64Array.from(times);
}

// The timeline's clock keeps its time to 1e-7 s, so a time sought to exactly a frame's time can
// read back just below it (1/30 s reads 0.0333333): a frame within this much after t is shown.
// Far below the spacing of any two frames of a set (close ones are collapsed when extracted).
export const FRAME_TIME_TOLERANCE = 1e-6;

// The index of the frame shown at media time t.
export function frameIndexForTime(t, frameTimes, extractFps, frameCount) {
  if (frameTimes && frameTimes.length > 0) {
    const n = frameTimes.length;
    const reached = t + FRAME_TIME_TOLERANCE;
    if (!(reached > frameTimes[0])) return 0;
    if (reached >= frameTimes[n - 1]) return n - 1;
    let lo = 0;
    let hi = n - 1;
    while (hi - lo > 1) {
      const mid = (lo + hi) >> 1;
      if (frameTimes[mid] <= reached) lo = mid;
      else hi = mid;
    }
    return lo;
  }
  let i = Math.floor(t * extractFps + 0.5);
  if (!Number.isFinite(i) || i < 0) i = 0;
  if (frameCount > 0 && i >= frameCount) i = frameCount - 1;
  return i;
}

// Media time for a timeline time: through the clip's time map when there is one.
export function mediaTime(timelineTime, map) {
  if (!map) return timelineTime;
  return timelineTime * map.s + map.o;
}

// How a time map is stored: a missing or zero offset is 0, a missing or zero rate is 1.
export function timeMapOf(offset, rate) {
  return { o: Number(offset) || 0, s: Number(rate) || 1 };
}

// How many frames after frame i are prefetched: those within one second of timeline.
export function prefetchCount(i, frameTimes, extractFps, rate, capW, capH, budget = FRAME_CACHE_BYTES) {
  const b = capW * capH * 4 || 1048576;
  const limit = Math.max(2, Math.floor(budget / b / 2) - 1);
  let count;
  if (frameTimes && i >= 0 && i < frameTimes.length) {
    const until = frameTimes[i] + rate;
    count = 0;
    for (let j = i + 1; j < frameTimes.length && frameTimes[j] <= until; ++j) ++count;
  } else {
    count = Math.ceil(extractFps * rate);
  }
  return Math.min(Math.max(0, count), limit);
}

export function imageBytes(image) {
  const bytes = (image && image.naturalWidth) * (image && image.naturalHeight) * 4;
  return bytes > 0 ? bytes : 1 << 20;
}

// Decoded frames of every controller, first in first out, within one byte budget. Looking a
// frame up does not refresh it; the frame just inserted and the newest `min` frames stay.
export class FrameBudget {
  constructor(limit = FRAME_CACHE_BYTES, min = FRAME_CACHE_MIN) {
    this.limit = limit;
    this.min = min;
    this.bytes = 0;
    this.order = new Map(); // entry → bytes, oldest first
  }

  // Records an inserted frame and evicts what the budget no longer holds, each through
  // owner.evictFrame(index).
  insert(owner, index, bytes) {
    const entry = { owner, index };
    this.order.set(entry, bytes);
    this.bytes += bytes;
    owner.budgetEntries.set(index, entry);
    while (this.bytes > this.limit && this.order.size > this.min) {
      const [oldest, size] = this.order.entries().next().value;
      this.remove(oldest, size);
      oldest.owner.evictFrame(oldest.index, size);
    }
  }

  remove(entry, size) {
    this.order.delete(entry);
    this.bytes -= size;
    entry.owner.budgetEntries.delete(entry.index);
  }

  // Forgets all frames of one owner (its content changed).
  release(owner) {
    for (const entry of owner.budgetEntries.values()) {
      const size = this.order.get(entry);
      if (size !== undefined) this.remove(entry, size);
    }
    owner.budgetEntries.clear();
  }
}

// The frames of one controller, held within the shared budget.
export class FrameStore {
  constructor(budget) {
    this.budget = budget;
    this.frameCache = new Map();
    this.frameOrder = [];
    this.cacheBytes = 0;
    this.budgetEntries = new Map();
  }

  insert(index, image) {
    if (this.frameCache.has(index)) return;
    const bytes = imageBytes(image);
    this.frameOrder.push(index);
    this.cacheBytes += bytes;
    this.frameCache.set(index, image);
    this.budget.insert(this, index, bytes);
  }

  evictFrame(index, bytes) {
    this.frameCache.delete(index);
    const at = this.frameOrder.indexOf(index);
    if (at >= 0) this.frameOrder.splice(at, 1);
    this.cacheBytes -= bytes;
  }

  clear() {
    this.budget.release(this);
    this.frameCache.clear();
    this.frameOrder = [];
    this.cacheBytes = 0;
  }

  // The cached frame with the largest index ≤ i, or -1.
  nearestAtOrBefore(i) {
    let best = -1;
    for (const index of this.frameCache.keys()) {
      if (index <= i && index > best) best = index;
    }
    return best;
  }
}

// How many frames of one clip load at the same time. A scrub asks for a frame at every step and
// for the second after it: all loaded at once, the frame where the scrub stopped came after
// hundreds of frames passed on the way.
export const FRAME_LOADS_AT_ONCE = 3;

const LOAD_RANK = { prefetch: 0, show: 1, need: 2 };

// The frame loads of one clip, at most `limit` at a time. `start(i)` loads frame i and
// resolves to its picture or null. A load is asked for as 'need' (someone waits for exactly that
// frame: an export, the first picture), 'show' (the frame to show now) or 'prefetch'; 'need' and
// 'show' go before what was queued, the newest first, and prefetches after it. A queued load that
// is not needed can be dropped (its promise resolves to null).
export class FrameLoads {
  constructor(start, limit = FRAME_LOADS_AT_ONCE) {
    this.start = start;
    this.limit = limit;
    this.running = 0;
    this.queue = [];
    this.entries = new Map();
  }

  request(i, kind = 'need') {
    let entry = this.entries.get(i);
    if (entry) {
      if (LOAD_RANK[kind] > LOAD_RANK[entry.kind]) {
        entry.kind = kind;
        if (!entry.started) {
          this.queue.splice(this.queue.indexOf(entry), 1);
          this.queue.unshift(entry);
        }
      }
      return entry.promise;
    }
    entry = { i, kind, started: false, resolve: null, promise: null };
    entry.promise = new Promise((resolve) => { entry.resolve = resolve; });
    this.entries.set(i, entry);
    if (kind === 'prefetch') this.queue.push(entry);
    else this.queue.unshift(entry);
    this.pump();
    return entry.promise;
  }

  // Drops every queued load that is not needed and whose frame `keep` does not keep.
  keepOnly(keep) {
    this.queue = this.queue.filter((entry) => {
      if (entry.kind === 'need' || keep(entry.i)) return true;
      this.entries.delete(entry.i);
      entry.resolve(null);
      return false;
    });
  }

  // Drops every queued load, needed ones too: the clip they were for is gone, and a load started
  // later would fetch the next clip's frame for them.
  clear() {
    for (const entry of this.queue) {
      this.entries.delete(entry.i);
      entry.resolve(null);
    }
    this.queue = [];
  }

  pump() {
    while (this.running < this.limit && this.queue.length > 0) {
      const entry = this.queue.shift();
      entry.started = true;
      this.running += 1;
      let loading;
      try {
        loading = Promise.resolve(this.start(entry.i));
      } catch (e) {
        loading = Promise.resolve(null);
      }
      loading.catch(() => null).then((picture) => {
        this.running -= 1;
        if (this.entries.get(entry.i) === entry) this.entries.delete(entry.i);
        entry.resolve(picture || null);
        this.pump();
      });
    }
  }
}

// ---- Page part ---------------------------------------------------------------------------------

const screenControllers = {};
const pageBudget = new FrameBudget();

function messageOf(e) {
  return e && e.message ? e.message : String(e);
}

function nextFrame(fn) {
  requestAnimationFrame(() => fn());
}

function assetUrl(name) {
  return 'plinkwave-asset://' + name;
}

function loadImage(url) {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.crossOrigin = 'anonymous';
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('cannot load ' + url));
    img.src = url;
  });
}

function findScreenMesh(root) {
  let found = null;
  root.traverse((node) => {
    if (!found && node.isMesh && typeof node.name === 'string' && node.name.toLowerCase() === 'display') found = node;
  });
  return found;
}

function firstMaterial(mesh) {
  return Array.isArray(mesh.material) ? mesh.material[0] : mesh.material;
}

function hookCallout(name, ...args) {
  if (typeof callout[name] === 'function') return callout[name](...args);
  return undefined;
}

function isShown(object) {
  for (let node = object; node; node = node.parent) {
    if (node.visible === false) return false;
  }
  return true;
}

class ScreenController {
  constructor(root, id, key, screenMesh, handle) {
    this.root = root;
    this.compositionId = id;
    this.mediaKey = key;
    this.screenMesh = screenMesh;
    this.origMaterial = screenMesh.material;
    this.mat = null;
    this.installed = false;
    this.mode = 'none';
    this.canvas = null;
    this.ctx = null;
    this.ctex = null;
    this.framesKey = null;
    this.frameCount = 0;
    this.extractFps = DEFAULT_FPS;
    this.capW = DEFAULT_W;
    this.capH = DEFAULT_H;
    this.frameTimes = null;
    this.timesPromise = null;
    this.store = new FrameStore(pageBudget);
    this.loads = this.newLoads();
    this.FRAME_CACHE_BYTES = FRAME_CACHE_BYTES;
    this.FRAME_CACHE_MIN = FRAME_CACHE_MIN;
    this.lastIdx = -1;
    this.lastCursorKey = '';
    this.drawnPicture = null;
    this.cursorTrack = null;
    this.cursorSprites = new Map();
    this.cursorSettings = null;
    this.cursorSmoothed = null;
    this.cursorPromise = null;
    this.handle = handle;
    this.generation = 0;
  }

  get frameCache() { return this.store.frameCache; }
  get frameOrder() { return this.store.frameOrder; }
  get cacheBytes() { return this.store.cacheBytes; }

  mapKey() {
    return this.compositionId + '|' + this.mediaKey;
  }

  currentMediaTime() {
    const timeline = window.__timelines && window.__timelines[this.compositionId];
    const t = timeline && typeof timeline.time === 'function' ? timeline.time() : 0;
    const map = window.__mediaTimeMaps ? window.__mediaTimeMaps[this.mapKey()] : undefined;
    return mediaTime(t, map);
  }

  currentFrame() {
    return frameIndexForTime(this.currentMediaTime(), this.frameTimes, this.extractFps, this.frameCount);
  }

  renderNow() {
    try {
      if (this.handle && typeof this.handle.render === 'function') this.handle.render();
    } catch (e) {
      // A render of a scene being rebuilt is dropped; the next one draws.
    }
  }

  // A device screen's mesh keeps its own shape, so its texture coordinates are narrowed to the
  // window of the content it shows (a flat screen takes the content's aspect instead).
  fitContent(contentW, contentH) {
    const mesh = this.screenMesh;
    if ((mesh.userData || {}).flatPlane || !mesh.geometry) return;
    const uv = mesh.geometry.getAttribute('uv');
    if (!uv) return;
    if (!this.wholeUVs) this.wholeUVs = Float32Array.from({ length: uv.count * 2 }, (_, i) => (i % 2 ? uv.getY(i >> 1) : uv.getX(i >> 1)));
    if (!mesh.geometry.boundingBox) mesh.geometry.computeBoundingBox();
    const box = mesh.geometry.boundingBox;
    const w = coverWindow(contentW, contentH, box.max.x - box.min.x, box.max.z - box.min.z);
    for (let i = 0; i < uv.count; i += 1) {
      uv.setXY(i, w.u0 + this.wholeUVs[2 * i] * (w.u1 - w.u0), w.v0 + this.wholeUVs[2 * i + 1] * (w.v1 - w.v0));
    }
    uv.needsUpdate = true;
    this.contentWindow = w;
  }

  install() {
    const ud = this.screenMesh.userData || {};
    const current = firstMaterial(this.screenMesh);
    let mat;
    if (ud.flatPlane && typeof window.__makeRoundedScreenMaterial === 'function') {
      mat = window.__makeRoundedScreenMaterial(ud.planeWidth, ud.planeHeight, ud.cornerRadius);
    } else {
      mat = new THREE.MeshBasicNodeMaterial({ color: 0xffffff });
      mat.toneMapped = false;
    }
    mat.side = current && current.side !== undefined ? current.side : THREE.FrontSide;
    this.screenMesh.material = mat;
    this.mat = mat;
    this.installed = true;
    hookCallout('installCalloutCrossfade', this);
  }

  uninstall() {
    if (this.installed) this.screenMesh.material = this.origMaterial;
    this.installed = false;
    this.mat = null;
  }

  reset() {
    this.generation += 1;
    if (this.ctex) this.ctex.dispose();
    this.ctex = null;
    this.canvas = null;
    this.ctx = null;
    this.framesKey = null;
    this.frameCount = 0;
    this.frameTimes = null;
    this.timesPromise = null;
    this.store.clear();
    this.loads.clear();
    this.loads = this.newLoads();
    this.lastIdx = -1;
    this.drawnPicture = null;
    this.cursorTrack = null;
    this.cursorPromise = null;
    this.cursorSprites = new Map();
    this.cursorSettings = null;
    this.cursorSmoothed = null;
    this.lastCursorKey = '';
  }

  apply(content) {
    this.reset();
    if (!content || (!content.src && !content.framesKey)) {
      this.uninstall();
      this.mode = 'none';
      return;
    }
    this.fitContent(Number(content.width), Number(content.height));
    if (content.type === 'image' && content.src) {
      if (!this.installed) this.install();
      this.mode = 'image';
      this.applyImage(content.src);
      return;
    }
    if (content.type === 'video' && content.framesKey && Number(content.frameCount) > 0) {
      if (!this.installed) this.install();
      this.setUpVideo(content);
      return;
    }
    this.uninstall();
    this.mode = 'none';
  }

  applyImage(src) {
    const generation = this.generation;
    new THREE.TextureLoader().loadAsync(src).then(
      (tex) => {
        if (generation !== this.generation || !this.mat) {
          tex.dispose();
          return;
        }
        tex.colorSpace = THREE.SRGBColorSpace;
        tex.flipY = false;
        if (tex.image) this.fitContent(tex.image.naturalWidth || tex.image.width, tex.image.naturalHeight || tex.image.height);
        const renderer = this.handle && this.handle.renderer;
        const maxAniso = renderer && typeof renderer.getMaxAnisotropy === 'function' ? renderer.getMaxAnisotropy() : 1;
        tex.anisotropy = maxAniso || 1;
        tex.needsUpdate = true;
        this.mat.map = tex;
        this.mat.color.set(0xffffff);
        this.mat.needsUpdate = true;
        hookCallout('calloutContentChanged', this, tex);
        this.renderNow();
      },
      (e) => console.warn(PREFIX + ' image load failed:', messageOf(e)));
  }

  setUpVideo(content) {
    this.framesKey = String(content.framesKey);
    this.frameCount = Number(content.frameCount) || 0;
    this.extractFps = Number(content.extractFps) || DEFAULT_FPS;
    this.capW = Number(content.width) || DEFAULT_W;
    this.capH = Number(content.height) || DEFAULT_H;
    const canvas = document.createElement('canvas');
    canvas.width = this.capW;
    canvas.height = this.capH;
    const ctx = canvas.getContext('2d');
    ctx.fillStyle = '#000';
    ctx.fillRect(0, 0, this.capW, this.capH);
    const ctex = new THREE.CanvasTexture(canvas);
    ctex.colorSpace = THREE.SRGBColorSpace;
    ctex.flipY = false;
    ctex.minFilter = THREE.LinearFilter;
    ctex.magFilter = THREE.LinearFilter;
    ctex.generateMipmaps = false;
    this.canvas = canvas;
    this.ctx = ctx;
    this.ctex = ctex;
    this.mat.map = ctex;
    this.mat.color.set(0xffffff);
    this.mat.needsUpdate = true;
    hookCallout('calloutContentChanged', this, ctex);
    this.mode = 'video';

    this.loadTimes();
    const generation = this.generation;
    this.loadFrame(0).then(() => {
      if (generation !== this.generation) return;
      this.lastIdx = -1;
      this.drawFrame(0);
      this.renderNow();
      nextFrame(() => this.renderNow());
      setTimeout(() => this.renderNow(), 150);
      setTimeout(() => this.renderNow(), 450);
    });
    this.loadCursor(content);
  }

  loadTimes() {
    const key = this.framesKey;
    const generation = this.generation;
    this.timesPromise = fetch(assetUrl(timesFileName(key)))
      .then((response) => {
        if (!response.ok) throw new Error('status ' + response.status);
        return response.json();
      })
      .then((json) => {
        if (generation !== this.generation || this.framesKey !== key || this.mode !== 'video') return;
        const times = validFrameTimes(json, this.frameCount);
        if (!times) {
          console.warn(PREFIX + ' invalid times sidecar for ' + key + '; using uniform sampling');
          return;
        }
        this.frameTimes = times;
        if (!this.canvas) return;
        const i = this.currentFrame();
        this.lastIdx = -1;
        if (this.frameCache.has(i)) {
          this.drawFrame(i);
        } else {
          this.drawNearestBefore(i);
          this.loadFrame(i, 'show');
        }
        this.renderNow();
      }, () => {
        // No frame-time file, or one that is not JSON: uniform sampling stays.
      });
  }

  newLoads() {
    return new FrameLoads((i) => {
      const generation = this.generation;
      const key = this.framesKey;
      return loadImage(assetUrl(frameFileName(key, i))).then(
        (img) => {
          if (generation !== this.generation) return null;
          this.store.insert(i, img);
          return img;
        },
        () => {
          if (generation === this.generation) console.warn(PREFIX + ' frame load failed', i);
          return null;
        });
    });
  }

  // Frame i's picture once loaded (null when it cannot be); `kind` as FrameLoads takes it.
  loadFrame(i, kind = 'need') {
    if (!(i >= 0 && i < this.frameCount)) return Promise.resolve(null);
    const cached = this.frameCache.get(i);
    if (cached) return Promise.resolve(cached);
    return this.loads.request(i, kind);
  }

  drawFrame(i) {
    const img = this.frameCache.get(i);
    if (!img || !this.canvas) return;
    const t = this.currentMediaTime();
    this.ctx.clearRect(0, 0, this.capW, this.capH);
    this.ctx.drawImage(img, 0, 0, this.capW, this.capH);
    try {
      drawCursorOverlay(this.ctx, this, this.capW, this.capH, t);
    } catch (e) {
      // A broken cursor track must not keep the frame from showing.
    }
    if (this.ctex) this.ctex.needsUpdate = true;
    this.lastIdx = i;
    this.lastCursorKey = cursorKey(this, t);
    try {
      this.drawnPicture = this.pictureKey(i, t);
    } catch (e) {
      this.drawnPicture = null;
    }
  }

  // What the canvas shows with frame i at media time t, exactly, as text: equal texts draw the
  // same pixels.
  pictureKey(i, t) {
    return ['video', this.generation, i, objectId(this.frameTimes), objectId(this.cursorTrack),
      objectId(this.cursorSmoothed), objectId(this.cursorSprites), JSON.stringify(this.cursorSettings),
      exactCursorKey(this, t)].join('|');
  }

  drawNearestBefore(i) {
    const j = this.store.nearestAtOrBefore(i);
    if (j >= 0) this.drawFrame(j);
  }

  // How many frames after frame i are loaded ahead.
  prefetchAhead(i) {
    const map = window.__mediaTimeMaps ? window.__mediaTimeMaps[this.mapKey()] : undefined;
    const rate = map ? map.s : 1;
    return prefetchCount(i, this.frameTimes, this.extractFps, rate, this.capW, this.capH);
  }

  drawForPreview() {
    if (this.mode !== 'video' || !this.canvas) return;
    if (!isShown(this.root)) {
      this.loadFrame(this.currentFrame(), 'show');
      return;
    }
    const i = this.currentFrame();
    if (i === this.lastIdx && cursorKey(this, this.currentMediaTime()) === this.lastCursorKey) return;
    // Frames asked for at earlier positions and not loading yet are not wanted any more.
    const ahead = this.prefetchAhead(i);
    this.loads.keepOnly((j) => j >= i && j <= i + ahead);
    if (this.frameCache.has(i)) {
      this.drawFrame(i);
    } else {
      this.drawNearestBefore(i);
      this.loadFrame(i, 'show').then((img) => {
        if (img && this.mode === 'video' && this.currentFrame() === i) {
          this.drawFrame(i);
          this.renderNow();
        }
      });
    }
    for (let j = i + 1; j <= i + ahead && j < this.frameCount; ++j) this.loadFrame(j, 'prefetch');
  }

  async drawForExport() {
    if (this.mode !== 'video' || !this.canvas) return;
    await Promise.all([this.cursorPromise, this.timesPromise].map((p) => Promise.resolve(p).catch(() => {})));
    if (this.mode !== 'video' || !this.canvas || !isShown(this.root)) return;
    const i = this.currentFrame();
    await this.loadFrame(i);
    // A canvas that already shows this very picture is not drawn again: drawn, it would go to
    // the GPU again with the frame.
    if (!this.frameCache.has(i) || this.drawnPicture !== this.pictureKey(i, this.currentMediaTime())) {
      this.lastIdx = -1;
      this.drawFrame(i);
    }
  }

  // What the screen shows for an export frame at the timeline's time, exactly, as text: equal
  // texts draw the same picture. Null when that is not sure (the frame is not loaded yet).
  stillState() {
    const g = this.generation;
    if (this.mode === 'none') return 'none|' + g + '|' + objectId(this.screenMesh.material);
    if (this.mode === 'image') return 'image|' + g + '|' + objectId(this.mat && this.mat.map);
    if (this.mode !== 'video' || !this.canvas) return null;
    // A hidden screen is not drawn for the export: it keeps its picture, which is not shown.
    if (!isShown(this.root)) return 'hidden|' + g;
    const i = this.currentFrame();
    if (!this.frameCache.has(i)) return null;
    return this.pictureKey(i, this.currentMediaTime());
  }

  whenCursorReady() {
    return this.cursorPromise || Promise.resolve();
  }

  setCornerRadius(radius) {
    const own = this.installed ? this.mat : firstMaterial(this.screenMesh);
    const uniformNode = own && own.roundedRadiusUniform;
    if (!uniformNode) return;
    const r = Math.min(0.5, Math.max(0, Number(radius) || 0));
    uniformNode.value = r;
    const parent = this.screenMesh.parent;
    if (parent) {
      for (const sibling of parent.children) {
        if (!sibling.isMesh || sibling.name !== 'pw-shadow') continue;
        const shadow = firstMaterial(sibling);
        if (!shadow || !shadow.shadowRadiusUniform) continue;
        const shortEdge = Number(sibling.userData && sibling.userData.pwShortEdge) || 0;
        shadow.shadowRadiusUniform.value = Math.max(0, r * shortEdge);
      }
    }
    this.renderNow();
  }

  setCursorSettings(settings) {
    const previous = this.cursorSettings || {};
    this.cursorSettings = settings || null;
    if (!settings || smoothingAmount(settings) !== smoothingAmount(previous)) {
      this.cursorSmoothed = buildSmoothedPath(this.cursorTrack, smoothingAmount(settings));
    }
    this.lastCursorKey = '#';
    this.redrawLast();
    this.renderNow();
  }

  redrawLast() {
    if (this.lastIdx < 0) return;
    const i = this.lastIdx;
    this.lastIdx = -1;
    this.drawFrame(i);
  }

  loadCursor(content) {
    this.cursorSettings = content.cursor || null;
    if (!content.cursorSrc) return;
    const generation = this.generation;
    this.cursorPromise = (async () => {
      try {
        const response = await fetch(content.cursorSrc);
        if (!response.ok) throw new Error('status ' + response.status);
        const track = await response.json();
        if (!track || typeof track !== 'object') throw new Error('not a cursor track');
        const sprites = new Map();
        const cursors = track.cursors && typeof track.cursors === 'object' ? track.cursors : {};
        const loads = Object.keys(cursors)
          .filter((id) => cursors[id] && cursors[id].file)
          .map((id) => loadImage(assetUrl(cursors[id].file)).then((img) => [id, img], () => null));
        for (const loaded of await Promise.all(loads)) {
          if (loaded) sprites.set(loaded[0], loaded[1]);
        }
        if (generation !== this.generation) return;
        this.cursorTrack = track;
        this.cursorSprites = sprites;
        this.cursorSmoothed = buildSmoothedPath(track, smoothingAmount(this.cursorSettings));
        this.redrawLast();
        this.renderNow();
      } catch (e) {
        if (generation === this.generation) console.warn(CURSOR_PREFIX + ' track load failed:', messageOf(e));
      }
    })();
  }
}

function wrapHandle(controller, handle) {
  if (typeof handle.render === 'function') {
    const previousRender = handle.render;
    handle.render = function render() {
      try {
        controller.drawForPreview();
        hookCallout('updateCalloutBlur', controller);
      } catch (e) {
        // The scene renders even when the screen could not be drawn.
      }
      return previousRender.apply(this, arguments);
    };
  }
  if (typeof handle.readPixels === 'function') {
    const previousRead = handle.readPixels;
    handle.readPixels = async function readPixels() {
      try {
        await controller.drawForExport();
        hookCallout('updateCalloutBlur', controller);
      } catch (e) {
        // As above: the capture goes on with what the screen shows.
      }
      return previousRead.apply(this, arguments);
    };
  }
}

function controllerFor(id, key) {
  return screenControllers[id + '|' + key] || null;
}

function renderSoon(handle) {
  nextFrame(() => {
    try {
      if (handle && typeof handle.render === 'function') handle.render();
    } catch (e) {
      // Dropped: see renderNow.
    }
  });
}

function initScreenContent(root, id, key, content, handle) {
  try {
    if (controllerFor(id, key) || !root) return;
    const mesh = findScreenMesh(root);
    if (!mesh) return;
    const controller = new ScreenController(root, id, key, mesh, handle);
    screenControllers[id + '|' + key] = controller;
    hookCallout('installCallout', controller, root, handle);
    if (handle) wrapHandle(controller, handle);
    if (content) controller.apply(content);
    renderSoon(handle);
  } catch (e) {
    console.warn(PREFIX + ' late init failed:', messageOf(e));
  }
}

// A composition leaves the page: its screens drop their frames and textures and are forgotten,
// here and by the callouts.
function forgetScreens(id) {
  for (const [mapKey, controller] of Object.entries(screenControllers)) {
    if (controller.compositionId !== id) continue;
    controller.reset();
    delete screenControllers[mapKey];
    const shared = window.__pwCalloutShared;
    if (shared && Array.isArray(shared.controllers)) {
      const at = shared.controllers.indexOf(controller);
      if (at >= 0) shared.controllers.splice(at, 1);
    }
  }
}

function setScreenContent(id, key, content) {
  const controller = controllerFor(id, key);
  if (!controller) return;
  controller.apply(content || null);
  renderSoon(controller.handle);
}

function setMediaCornerRadius(id, key, radius) {
  const controller = controllerFor(id, key);
  if (!controller) return false;
  controller.setCornerRadius(radius);
  return true;
}

function setMediaCursor(id, key, settings) {
  const controller = controllerFor(id, key);
  if (!controller) return false;
  controller.setCursorSettings(settings || null);
  return true;
}

function setMediaTimeMap(id, key, offset, rate) {
  if (!window.__mediaTimeMaps) window.__mediaTimeMaps = {};
  const mapKey = id + '|' + key;
  const previous = window.__mediaTimeMaps[mapKey];
  const map = timeMapOf(offset, rate);
  window.__mediaTimeMaps[mapKey] = map;
  const controller = controllerFor(id, key);
  if (controller && (!previous || previous.o !== map.o || previous.s !== map.s)) {
    controller.lastIdx = -1;
    controller.lastCursorKey = '#';
  }
}

if (typeof window !== 'undefined' && typeof document !== 'undefined') {
  if (!window.__mediaTimeMaps) window.__mediaTimeMaps = {};
  window.__initScreenContent = initScreenContent;
  window.__setScreenContent = setScreenContent;
  window.__pwForgetScreens = forgetScreens;
  window.__setMediaCornerRadius = setMediaCornerRadius;
  window.__setMediaCursor = setMediaCursor;
  window.__setMediaTimeMap = setMediaTimeMap;
  window.__pwCursorDevice = (id, key) => controllerFor(id, key);
  window.__pwScreensOf = (id) => Object.values(screenControllers).filter((controller) => controller.compositionId === id);
}
