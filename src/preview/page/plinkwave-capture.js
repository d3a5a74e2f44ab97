// Captures: the off-screen targets at the export's supersampled size, the average of each block
// on the GPU, the read-back through reused pixel buffers and fences, and the release of a
// capture's memory once captures stop. Also when a picture drawn for the canvas is on screen.
import * as THREE from 'three/webgpu';
import { Fn, float, vec3, vec4, screenCoordinate, floor, textureLoad, ivec2, max, min, clamp } from 'three/tsl';
import { releaseChainsOfUse, dithered } from './plinkwave-effect-chain.js';
import { backgroundMayHaveEdges } from './plinkwave-backgrounds.js';
import { canvasDrawn, fencePassed, gpuFinished } from './plinkwave-canvas.js';

// A scene whose picture has no edges (nothing drawn but its background colour, the texts and
// logos lying over the page outside it) looks the same with and without anti-aliasing and
// multisampling, which cost most of a supersampled capture's time in software GL: such a scene
// is captured through a chain without either. Anything drawn in the scene may have edges, and
// so do a picture background and a gradient's grain (anti-aliasing moved a grained gradient's
// pixels by up to 12 levels).
export function capturedUse(scene, id) {
  if (backgroundMayHaveEdges(id)) return 'capture';
  let drawn = false;
  scene.traverseVisible((node) => {
    if (node.isMesh || node.isLine || node.isPoints || node.isSprite) drawn = true;
  });
  return drawn ? 'capture' : 'flat capture';
}

// Every use capturedUse answers: the chains released once captures stop.
const CAPTURE_USES = Object.freeze(['capture', 'flat capture']);

// The off-screen targets of a renderer's captures, one pair per size, shared by the
// compositions that draw with it (their captures run one after another on the GL queue).
const captureTargetSets = new WeakMap();

export function captureTargets(renderer, w, h, S) {
  let sets = captureTargetSets.get(renderer);
  if (!sets) {
    sets = new Map();
    captureTargetSets.set(renderer, sets);
  }
  const key = w + 'x' + h + '@' + S;
  let targets = sets.get(key);
  if (!targets) {
    // The effect chain's last quad is all that draws into it: no depth buffer.
    const capture = new THREE.RenderTarget(w * S, h * S, { type: THREE.UnsignedByteType, format: THREE.RGBAFormat,
      depthBuffer: false });
    capture.texture.colorSpace = THREE.LinearSRGBColorSpace;
    const raw = new THREE.RenderTarget(w, h, { type: THREE.UnsignedByteType, format: THREE.RGBAFormat });
    raw.texture.colorSpace = THREE.SRGBColorSpace;
    targets = { capture, raw, reduced: null };
    sets.set(key, targets);
  }
  return targets;
}

// The effect chain takes its size from the renderer's drawing-buffer size. Raising the
// renderer's pixel ratio for a capture resized the page's canvas, and in software GL a canvas
// resized makes its drawing buffer anew: 300-480 ms of the page's thread at 1080p for every
// captured frame, and the canvas lost its picture. A capture draws into targets of its own
// only, so for its draws the renderer is pointed at a stand-in canvas of the capture's size,
// which holds no drawing buffer; the page's canvas keeps its size and its picture.
const captureCanvasTargets = new WeakMap();

export function atCaptureSize(renderer, w, h, S, draw) {
  let standIn = captureCanvasTargets.get(renderer);
  if (!standIn) {
    standIn = new THREE.CanvasTarget(document.createElement('canvas'));
    captureCanvasTargets.set(renderer, standIn);
  }
  const size = standIn.getSize(new THREE.Vector2());
  if (standIn.getPixelRatio() !== S || size.x !== w || size.y !== h) standIn.setDrawingBufferSize(w, h, S);
  const shown = renderer.getCanvasTarget();
  renderer.setCanvasTarget(standIn);
  try {
    return draw();
  } finally {
    renderer.setCanvasTarget(shown);
  }
}

// The supersampled picture averaged over each S x S block into a w x h target, drawn on the GPU
// so that a quarter of the bytes leave the page. The engine averages a supersampled frame the
// same way (colours weighted by alpha, sums rounded half up) and premultiplies what it gets;
// the colour written here is the straight colour whose premultiplication by the rounded alpha
// gives that engine's rounded premultiplied average exactly, so both ways yield the same pixels.
// `levelAt` gives a sample's 8-bit levels from its whole coordinates in the supersampled picture.
function blockAverageNode(levelAt, S) {
  return Fn(() => {
    const base = ivec2(screenCoordinate).mul(S);
    const weighted = vec3(0).toVar();
    const alpha = float(0).toVar();
    for (let dy = 0; dy < S; dy += 1) {
      for (let dx = 0; dx < S; dx += 1) {
        const level = levelAt(base.add(ivec2(dx, dy)));
        weighted.addAssign(level.rgb.mul(level.a));
        alpha.addAssign(level.a);
      }
    }
    const n = S * S;
    const premultiplied = floor(weighted.div(255 * n).add(0.5));
    const a = floor(alpha.div(n).add(0.5));
    const straight = min(floor(premultiplied.mul(255).div(max(a, 1)).add(0.5)), vec3(255));
    return vec4(straight, a).div(255);
  })();
}

// The levels of a picture already drawn into an 8-bit target.
function storedLevels(source) {
  return (at) => floor(textureLoad(source, at).mul(255).add(0.5));
}

// The levels the chain's final quad would have stored: its grain added to the last effect's
// picture, then rounded as an 8-bit target rounds (clamped, to the nearest level).
function quadLevels(pictureAt, amplitude) {
  return (at) => {
    const color = dithered(pictureAt(at), float(at.x), float(at.y), amplitude);
    return floor(clamp(color, 0, 1).mul(255).add(0.5));
  };
}

// A capture averaged to the canvas size reads the last effect's picture straight into the
// averaging: the final quad's grain and rounding happen per sample there, which spares a
// full-screen pass at the supersampled size and its target. Null for a chain whose last step
// is no picture of its own (no anti-aliasing): its final quad draws as before.
export function averagingOfChain(chain, S) {
  if (!chain.pictureAt) return null;
  let averaging = chain.averagings.get(S);
  if (!averaging) {
    averaging = new THREE.RenderPipeline(chain.renderer, blockAverageNode(quadLevels(chain.pictureAt, chain.live.dither.amplitude), S));
    averaging.outputColorTransform = false;
    chain.averagings.set(S, averaging);
  }
  return averaging;
}

export function reducedTarget(renderer, targets, w, h, S) {
  if (!targets.reduced) {
    // One quad is drawn into it: no depth buffer.
    const target = new THREE.RenderTarget(w, h, { type: THREE.UnsignedByteType, format: THREE.RGBAFormat,
      depthBuffer: false });
    target.texture.colorSpace = THREE.LinearSRGBColorSpace;
    const averaging = new THREE.RenderPipeline(renderer, blockAverageNode(storedLevels(targets.capture.texture), S));
    averaging.outputColorTransform = false;
    targets.reduced = { target, averaging };
  }
  return targets.reduced;
}

// ---- Captures hold their GPU memory only while they run ------------------------------------

// A capture draws through chains and into targets of its own at the export's supersampled size:
// at 1080p several hundred MB of software GL memory, which the editing preview has no use for
// once a picker's still or an exported picture is taken. They are made on a capture's first need
// and given back once no capture has run for a while, unless the page is in capture mode (an
// export's frames follow one another). The next capture makes them again.
export const CAPTURE_RELEASE_MS = 2000;
const captureActivity = new WeakMap();

function captureActivityOf(renderer) {
  let activity = captureActivity.get(renderer);
  if (!activity) {
    activity = { running: 0, timer: null };
    captureActivity.set(renderer, activity);
  }
  return activity;
}

export async function whileCapturing(renderer, capture) {
  const activity = captureActivityOf(renderer);
  activity.running += 1;
  clearTimeout(activity.timer);
  try {
    return await capture();
  } finally {
    activity.running -= 1;
    releaseCapturesLater(renderer);
  }
}

function releaseCapturesLater(renderer) {
  const activity = captureActivityOf(renderer);
  clearTimeout(activity.timer);
  activity.timer = setTimeout(() => releaseCaptures(renderer), CAPTURE_RELEASE_MS);
}

function releaseCaptures(renderer) {
  const activity = captureActivityOf(renderer);
  if (activity.running > 0) return;
  if (window.__captureMode === true) {
    releaseCapturesLater(renderer);
    return;
  }
  for (const use of CAPTURE_USES) releaseChainsOfUse(renderer, use);
  for (const targets of (captureTargetSets.get(renderer) || new Map()).values()) {
    targets.capture.dispose();
    if (targets.reduced) {
      targets.reduced.target.dispose();
      targets.reduced.averaging.dispose();
      targets.reduced = null;
    }
  }
}

// Read-back on the WebGL2 backend into buffers that are reused: the copy into a pixel buffer
// is queued at once (so the caller may change the renderer's state right after), and the
// bytes are fetched when the GPU's fence has passed. The answer's bytes stay valid until the
// next read-back but one of the same size, which is longer than any caller holds them.
// Rows come bottom-first, as three's own read-back gives them. The page's buffers keep one size
// at a time; a reader of another size may bring a pool of its own (newReadbackPool).
const readbackPools = new WeakMap();
const READBACK_OUTPUTS = 2;

function readbackPool(gl) {
  let pool = readbackPools.get(gl);
  if (!pool) {
    pool = newReadbackPool(gl);
    readbackPools.set(gl, pool);
  }
  return pool;
}

// Buffers of a reader's own, for reads of another size that must not free the page's.
export function newReadbackPool(gl) {
  return { framebuffer: gl.createFramebuffer(), buffers: [], outputs: new Map() };
}

function nextOutput(pool, byteLength) {
  let ring = pool.outputs.get(byteLength);
  if (!ring) {
    ring = { arrays: [], next: 0 };
    pool.outputs.clear(); // one size at a time: a change of size frees the old buffers
    pool.outputs.set(byteLength, ring);
  }
  if (ring.arrays.length < READBACK_OUTPUTS) ring.arrays.push(new Uint8Array(byteLength));
  const out = ring.arrays[ring.next % ring.arrays.length];
  ring.next += 1;
  return out;
}

// How long the last copy of each read-back array out of the GPU's buffer took, for the timings.
export const readBackCopyMs = new WeakMap();

// A picture drawn for the canvas is on screen only once the GPU has done it and the page has
// painted. Work that can wait (a warm-up capture, off-screen preparation) waits for that first:
// queued behind the canvas's draw it would hold the new picture back for as long as it takes,
// seconds for a supersampled capture in software GL. (A capture itself does not wait: its draws
// are queued at once, before the caller moves the page on.)
const shownDraws = new WeakMap();
const paintedDraws = new WeakMap();
const PAINT_WAIT_LIMIT_MS = 250;

export function markShownDraw(renderer) {
  shownDraws.set(renderer, (shownDraws.get(renderer) || 0) + 1);
}

// The page's picture reaches the screen a few animation frames after it was drawn: the page
// commits it at the next frame, its compositor and then the view take it over in the frames
// after. A page that is not shown paints no frames.
const PAINT_FRAMES = 4;

function nextPaint() {
  return new Promise((resolve) => {
    let done = false;
    const finish = () => {
      if (done) return;
      done = true;
      resolve();
    };
    setTimeout(finish, PAINT_WAIT_LIMIT_MS);
    let frames = 0;
    const step = () => {
      frames += 1;
      if (frames >= PAINT_FRAMES) finish();
      else requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  });
}

// Resolves once every picture asked of the canvas so far is drawn (at the GPU's pace) and on
// screen.
export async function shownPictureOut(renderer) {
  await canvasDrawn(renderer);
  for (;;) {
    const drawn = shownDraws.get(renderer) || 0;
    if ((paintedDraws.get(renderer) || 0) >= drawn) return;
    await gpuFinished(renderer);
    await nextPaint();
    if ((paintedDraws.get(renderer) || 0) < drawn) paintedDraws.set(renderer, drawn);
  }
}

export function readTarget(renderer, target, width, height, ownPool = null) {
  const backend = renderer.backend;
  const gl = backend && backend.isWebGLBackend ? backend.gl : null;
  const data = gl ? backend.get(target.texture) : null;
  if (!gl || !data || !data.textureGPU || data.glType !== gl.UNSIGNED_BYTE || data.glFormat !== gl.RGBA) {
    return renderer.readRenderTargetPixelsAsync(target, 0, 0, width, height);
  }
  const pool = ownPool || readbackPool(gl);
  const byteLength = width * height * 4;
  let pbo = pool.buffers.pop();
  if (!pbo) pbo = { buffer: gl.createBuffer(), size: 0 };
  backend.state.bindFramebuffer(gl.READ_FRAMEBUFFER, pool.framebuffer);
  gl.framebufferTexture2D(gl.READ_FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, data.textureGPU, 0);
  backend.state.pixelStorei(gl.PACK_ALIGNMENT, 1);
  gl.bindBuffer(gl.PIXEL_PACK_BUFFER, pbo.buffer);
  if (pbo.size !== byteLength) {
    gl.bufferData(gl.PIXEL_PACK_BUFFER, byteLength, gl.STREAM_READ);
    pbo.size = byteLength;
  }
  gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, 0);
  gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
  backend.state.bindFramebuffer(gl.READ_FRAMEBUFFER, null);
  const sync = gl.fenceSync(gl.SYNC_GPU_COMMANDS_COMPLETE, 0);
  gl.flush();
  return fencePassed(gl, sync).then(
    () => {
      const out = nextOutput(pool, byteLength);
      const copying = performance.now();
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, pbo.buffer);
      gl.getBufferSubData(gl.PIXEL_PACK_BUFFER, 0, out);
      gl.bindBuffer(gl.PIXEL_PACK_BUFFER, null);
      readBackCopyMs.set(out, performance.now() - copying);
      pool.buffers.push(pbo);
      return out;
    },
    (e) => {
      pool.buffers.push(pbo);
      throw e;
    },
  );
}
