// The recorded mouse cursor drawn over a recording's frames: positions from the cursor track
// (raw or smoothed by a spring), the cursor image in use, the squash of a click, the touch
// marker's fading, and the overlay itself on the frame canvas. Everything except the drawing
// is a pure rule, exported for node's test runner.

export const SMOOTH_RATE = 60;
const JUMP_GAP = 0.012;
const JUMP_DIST2 = 0.09;
const TOUCH_DIAMETER = 110;

function clamp(v, lo, hi) {
  return Math.min(hi, Math.max(lo, v));
}

function samplesOf(track) {
  if (!track || !Array.isArray(track.t) || !Array.isArray(track.x) || !Array.isArray(track.y)) return 0;
  return Math.min(track.t.length, track.x.length, track.y.length);
}

// The last index i of the ascending list with list[i] ≤ t, or −1 before the first.
export function lastAtOrBefore(list, t, count = list.length) {
  let lo = 0;
  let hi = count - 1;
  let found = -1;
  while (lo <= hi) {
    const mid = (lo + hi) >> 1;
    if (list[mid] <= t) {
      found = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return found;
}

// The pointer's position at t, interpolated between the samples around it; null without samples.
export function rawCursorPosition(track, t) {
  const n = samplesOf(track);
  if (n === 0) return null;
  const k = Math.max(0, lastAtOrBefore(track.t, t, n));
  const j = Math.min(k + 1, n - 1);
  const span = track.t[j] - track.t[k];
  const f = Math.abs(span) <= 1e-6 ? 0 : clamp((t - track.t[k]) / span, 0, 1);
  return {
    x: track.x[k] + (track.x[j] - track.x[k]) * f,
    y: track.y[k] + (track.y[j] - track.y[k]) * f,
  };
}

// The cursor image in use at t: the last shape change at or before t, else the first one.
export function cursorImageId(track, t) {
  const shapes = track && Array.isArray(track.shapes) ? track.shapes : [];
  if (shapes.length === 0) return null;
  let id = shapes[0].id;
  for (const shape of shapes) {
    if (shape.t <= t) id = shape.id;
    else break;
  }
  return id;
}

export function smoothingAmount(settings) {
  const s = Number(settings && settings.smoothing);
  return Number.isFinite(s) ? clamp(s, 0, 1) : 0;
}

export function springConstants(s) {
  const k = 400 - 340 * s;
  const c = 2 * Math.sqrt(k) * 0.92;
  return { k, c, lead: Math.max(0, c / k - 1 / SMOOTH_RATE) };
}

// Times of the samples that jump far within a few milliseconds (a teleport, not a motion).
export function jumpTimes(track) {
  const n = samplesOf(track);
  const jumps = [];
  for (let i = 1; i < n; ++i) {
    const dx = track.x[i] - track.x[i - 1];
    const dy = track.y[i] - track.y[i - 1];
    if (track.t[i] - track.t[i - 1] < JUMP_GAP && dx * dx + dy * dy > JUMP_DIST2) jumps.push(track.t[i]);
  }
  return jumps;
}

// The spring-smoothed path at 60 samples a second, or null when the raw path is to be used.
export function buildSmoothedPath(track, smoothing) {
  const n = samplesOf(track);
  const s = Number.isFinite(smoothing) ? clamp(smoothing, 0, 1) : 0;
  if (n === 0 || s <= 0.001) return null;
  const { k, c, lead } = springConstants(s);
  const dt = 1 / SMOOTH_RATE;
  const T = track.t[n - 1];
  const N = Math.max(2, Math.ceil(T * SMOOTH_RATE) + 1);
  const jumps = jumpTimes(track);
  let nextJump = 0;
  const start = rawCursorPosition(track, 0);
  let px = start.x;
  let py = start.y;
  let vx = 0;
  let vy = 0;
  const xs = new Float64Array(N);
  const ys = new Float64Array(N);
  for (let i = 0; i < N; ++i) {
    const z = Math.min(i * dt + lead, T);
    const target = rawCursorPosition(track, z);
    if (nextJump < jumps.length && jumps[nextJump] <= z) {
      while (nextJump < jumps.length && jumps[nextJump] <= z) ++nextJump;
      px = target.x;
      py = target.y;
      vx = 0;
      vy = 0;
    }
    vx += ((target.x - px) * k - vx * c) * dt;
    px += vx * dt;
    vy += ((target.y - py) * k - vy * c) * dt;
    py += vy * dt;
    xs[i] = px;
    ys[i] = py;
  }
  return { x: xs, y: ys, n: N, stiffness: k, lead };
}

// The cursor's position at t: on the smoothed path when there is one, else the raw track.
export function cursorPosition(track, smoothed, t) {
  if (!smoothed) return rawCursorPosition(track, t);
  const f = clamp(t * SMOOTH_RATE, 0, smoothed.n - 1);
  const a = Math.floor(f);
  const b = Math.min(a + 1, smoothed.n - 1);
  const w = f - a;
  return {
    x: smoothed.x[a] + (smoothed.x[b] - smoothed.x[a]) * w,
    y: smoothed.y[a] + (smoothed.y[b] - smoothed.y[a]) * w,
  };
}

// The last button-down and button-up at or before t (undefined when none).
function lastPressAndRelease(clicks, t) {
  let down;
  let up;
  for (const click of clicks) {
    if (click.t > t) break;
    if (click.d) down = click.t;
    else up = click.t;
  }
  return { down, up, pressed: down !== undefined && (up === undefined || down >= up) };
}

function clicksOf(track) {
  return track && Array.isArray(track.clicks) ? track.clicks : [];
}

// The pointer's size factor at t: it shrinks to 0.7 within 60 ms of a press and grows back
// within 80 ms of the release.
export function clickSquash(clicks, t) {
  if (!clicks || clicks.length === 0) return 1;
  const { down, up, pressed } = lastPressAndRelease(clicks, t);
  if (pressed) return 1 - 0.3 * Math.min(1, (t - down) / 0.06);
  if (up !== undefined && t - up < 0.08) return 0.7 + 0.3 * (t - up) / 0.08;
  return 1;
}

// The touch marker's opacity at t: shown while pressed, fading in before a press and out after
// a release, with a smooth step.
export function touchOpacity(clicks, t) {
  if (!clicks || clicks.length === 0) return 0;
  const { up, pressed } = lastPressAndRelease(clicks, t);
  let m;
  if (pressed) {
    m = 1;
  } else {
    let next;
    for (const click of clicks) {
      if (click.t > t + 0.6) break;
      if (click.t > t && click.d) {
        next = click.t;
        break;
      }
    }
    const terms = [];
    if (up !== undefined) terms.push(1 - Math.max(0, t - up - 0.5) / 0.7);
    if (next !== undefined) terms.push(1 - Math.max(0, next - t - 0.35) / 0.25);
    m = terms.length ? clamp(Math.max(...terms), 0, 1) : 0;
  }
  return m * m * (3 - 2 * m);
}

// The scale from the track's capture width to the canvas, times the chosen size. A track
// without a usable capture width is taken to match the canvas.
export function cursorScale(canvasW, track, settings) {
  const trackW = Number(track && track.capW);
  const size = Number(settings && settings.size);
  const base = Number.isFinite(trackW) && trackW > 0 ? canvasW / trackW : 1;
  return base * (Number.isFinite(size) && size !== 0 ? size : 1);
}

function overlayOn(state) {
  return !!(state.cursorTrack && state.cursorSettings && state.cursorSettings.visible !== false);
}

// What the overlay shows at t, as a string: equal keys draw the same picture.
export function cursorKey(state, t) {
  if (!overlayOn(state)) return '';
  const track = state.cursorTrack;
  const pos = cursorPosition(track, state.cursorSmoothed, t);
  const squash = clickSquash(clicksOf(track), t);
  if (state.cursorSettings.style === 'touch') {
    const o = touchOpacity(clicksOf(track), t);
    if (o <= 0.001 || !pos) return 'touch-off';
    return 'touch,' + pos.x.toFixed(4) + ',' + pos.y.toFixed(4) + ',' + o.toFixed(3) + ',' + squash.toFixed(3);
  }
  if (!pos) return '';
  return pos.x.toFixed(4) + ',' + pos.y.toFixed(4) + ',' + cursorImageId(track, t) + ',' + squash.toFixed(3);
}

// What the overlay shows at t at full precision: equal keys draw the same pixels (cursorKey
// rounds, for the preview's redraws).
export function exactCursorKey(state, t) {
  if (!overlayOn(state)) return '';
  const track = state.cursorTrack;
  const pos = cursorPosition(track, state.cursorSmoothed, t);
  if (!pos) return 'none';
  const clicks = clicksOf(track);
  const look = state.cursorSettings.style === 'touch' ? 'touch,' + touchOpacity(clicks, t) : cursorImageId(track, t);
  return [pos.x, pos.y, clickSquash(clicks, t), look].join(',');
}

// The image and record for an id; else the first loaded image that has a record.
export function pickSprite(sprites, cursors, id) {
  const records = cursors || {};
  if (id !== null && id !== undefined && sprites.has(id) && records[id]) return { image: sprites.get(id), record: records[id] };
  for (const [spriteId, image] of sprites) {
    if (records[spriteId]) return { image, record: records[spriteId] };
  }
  return null;
}

let arrowCanvas = null;

function builtInArrow() {
  if (arrowCanvas) return arrowCanvas;
  const canvas = document.createElement('canvas');
  canvas.width = 34;
  canvas.height = 46;
  const ctx = canvas.getContext('2d');
  ctx.scale(2, 2);
  ctx.beginPath();
  ctx.moveTo(1, 1);
  for (const [x, y] of [[1, 17], [4.6, 13.4], [7.2, 19.2], [10.2, 17.9], [7.6, 12.2], [12.8, 12]]) ctx.lineTo(x, y);
  ctx.closePath();
  ctx.fillStyle = '#ffffff';
  ctx.fill();
  ctx.strokeStyle = 'rgba(0,0,0,0.85)';
  ctx.lineWidth = 1.2;
  ctx.stroke();
  arrowCanvas = canvas;
  return canvas;
}

// Draws the overlay for t on a canvas of capW × capH. `state` holds cursorTrack,
// cursorSprites (Map id → image), cursorSettings and cursorSmoothed.
export function drawCursorOverlay(ctx, state, capW, capH, t) {
  if (!overlayOn(state)) return;
  const track = state.cursorTrack;
  const pos = cursorPosition(track, state.cursorSmoothed, t);
  if (!pos) return;
  const f = cursorScale(capW, track, state.cursorSettings);
  const m = f * clickSquash(clicksOf(track), t);
  const x = pos.x * capW;
  const y = pos.y * capH;
  if (state.cursorSettings.style === 'touch') {
    const o = touchOpacity(clicksOf(track), t);
    if (o <= 0.001) return;
    ctx.save();
    ctx.globalAlpha = o;
    ctx.beginPath();
    ctx.arc(x, y, (TOUCH_DIAMETER / 2) * m, 0, Math.PI * 2);
    ctx.fillStyle = 'rgba(255,255,255,0.32)';
    ctx.fill();
    ctx.strokeStyle = 'rgba(0,0,0,0.30)';
    ctx.lineWidth = 1.5 * f;
    ctx.stroke();
    ctx.restore();
    return;
  }
  const sprite = pickSprite(state.cursorSprites || new Map(), track.cursors, cursorImageId(track, t));
  if (sprite) {
    const W = Number(sprite.record.w) * m;
    const H = Number(sprite.record.h) * m;
    ctx.drawImage(sprite.image, x - (Number(sprite.record.hx) || 0) * W, y - (Number(sprite.record.hy) || 0) * H, W, H);
    return;
  }
  ctx.drawImage(builtInArrow(), x, y, 17 * m, 23 * m);
}
