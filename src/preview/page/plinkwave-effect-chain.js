// The effect chain a composition draws with: the scene pass and the graph of its enabled effects
// (built once per structure, renderer and use, shared by the compositions with that structure),
// pointed at a composition and given its values before each draw, and released when idle.
import * as THREE from 'three/webgpu';
import {
  Fn, float, vec2, vec4, uniform, uv, pass, mrt, output, velocity, normalView, screenCoordinate, floor, hash,
  renderOutput, convertToTexture, abs, sign, dot, mix,
} from 'three/tsl';
import { bloom } from 'three/addons/tsl/display/BloomNode.js';
import { smaa } from 'three/addons/tsl/display/SMAANode.js';
import { ao } from 'three/addons/tsl/display/GTAONode.js';
import { anamorphic } from 'three/addons/tsl/display/AnamorphicNode.js';
import { DITHER_AMPLITUDE, motionBlurSamples, anamorphicSamples, focusMultiplier, readsSceneDepth } from './plinkwave-postfx-rules.js';
import { repaintShown } from './plinkwave-canvas.js';
import { lensBlur, shutterBlurPass, movedSinceLastDraw, nothingBeforeFocus } from './plinkwave-blurs.js';

const PREFIX = '[Plinkwave PostFX]';

function makeLiveValues(merged) {
  return {
    bloom: { strength: uniform(merged.bloom.strength), radius: uniform(merged.bloom.radius), threshold: uniform(merged.bloom.threshold) },
    dof: {
      focusDistance: uniform(merged.dof.focusDistance),
      focalLength: uniform(merged.dof.focalLength),
      bokehScale: uniform(merged.dof.bokehScale),
      baseFocusDistance: merged.dof.focusDistance,
    },
    motionBlur: { intensity: uniform(merged.motionBlur.intensity), velocityClamp: uniform(merged.motionBlur.velocityClamp) },
    gtao: { radius: uniform(merged.gtao.radius), thickness: uniform(merged.gtao.thickness), scale: uniform(merged.gtao.scale) },
    anamorphic: { threshold: uniform(merged.anamorphic.threshold), scale: uniform(merged.anamorphic.scale) },
    dither: { amplitude: uniform(DITHER_AMPLITUDE) },
  };
}

function copyLiveValues(live, merged) {
  for (const group of ['bloom', 'dof', 'motionBlur', 'gtao', 'anamorphic']) {
    for (const name of Object.keys(live[group])) {
      if (name === 'baseFocusDistance') continue;
      const value = Number(merged[group][name]);
      if (Number.isFinite(value)) live[group][name].value = value;
    }
  }
  live.dof.baseFocusDistance = Number(merged.dof.focusDistance) || 0;
}

// The scene pass's outputs. Velocity and normals are written only while an effect reads them:
// each extra output is a full-size half-float target, which software GL pays for on every frame.
function scenePassNodes(scenePass) {
  return {
    pass: scenePass,
    color: scenePass.getTextureNode('output'),
    depth: scenePass.getTextureNode('depth'),
    viewZ: scenePass.getViewZNode(),
    get normal() { return scenePass.getTextureNode('normal'); },
    get velocity() { return scenePass.getTextureNode('velocity'); },
  };
}

function sceneOutputs(merged) {
  const outputs = { output };
  if (merged.motionBlur.enabled) outputs.velocity = velocity;
  if (merged.gtao.enabled) outputs.normal = normalView;
  return mrt(outputs);
}

// An effect samples its input from a texture; an input that is not one yet is drawn into a
// full-screen target first. That draw is a single quad, so the target needs no depth buffer:
// three gives every render target one unless told otherwise, a full-size depth texture that
// software GL allocates and clears on the first frame for nothing.
function effectInput(node) {
  const copy = convertToTexture(node, null, null, { depthBuffer: false });
  if (copy.isRTTNode) copyWithoutClearing(copy);
  return copy;
}

// The copy's quad is opaque (drawn without blending) and covers its whole target, so every
// pixel is written over: the clear three makes first, a full-size fill in software GL, is left
// out. Three restores the renderer's clearing once the copy is drawn.
function copyWithoutClearing(copy) {
  const quad = copy._quadMesh;
  const render = quad.render;
  quad.render = function renderWithoutClearing(renderer) {
    renderer.autoClear = false;
    return render.call(this, renderer);
  };
}

// The effect graph of one key. Every node that holds render targets of its own goes into `owned`,
// so that the graph's GPU memory can be given back when no composition draws with it.
function buildChain(nodes, camera, renderer, merged, live, owned) {
  const own = (node) => {
    owned.push(node);
    return node;
  };
  const input = (node) => own(effectInput(node));
  nodes.pass.setMRT(sceneOutputs(merged));
  let color = nodes.color;
  let shutter = null;
  if (merged.motionBlur.enabled) {
    const clampNode = live.motionBlur.velocityClamp;
    const blurVelocity = nodes.velocity.xy.mul(live.motionBlur.intensity.mul(0.5)).clamp(clampNode.negate(), clampNode);
    shutter = own(shutterBlurPass(input(color), blurVelocity, motionBlurSamples(merged.motionBlur.samples)));
    color = shutter;
  }
  let lens = null;
  if (merged.dof.enabled) {
    lens = own(lensBlur(input(color), nodes.viewZ, live.dof.focusDistance, live.dof.focalLength, live.dof.bokehScale));
    color = lens;
  }
  if (merged.gtao.enabled) {
    const occlusion = own(ao(nodes.depth, nodes.normal, camera));
    occlusion.radius = live.gtao.radius;
    occlusion.thickness = live.gtao.thickness;
    occlusion.scale = live.gtao.scale;
    color = vec4(color.rgb.mul(occlusion.getTextureNode().r), color.a);
  }
  if (merged.bloom.enabled) {
    color = color.add(own(bloom(color, live.bloom.strength, live.bloom.radius, live.bloom.threshold)));
  }
  if (merged.anamorphic.enabled) {
    color = color.add(own(anamorphic(input(color), live.anamorphic.threshold, live.anamorphic.scale, anamorphicSamples(merged.anamorphic.samples))));
  }
  color = renderOutput(color, THREE.NoToneMapping, renderer.outputColorSpace);
  const amplitude = live.dither.amplitude;
  const grained = (picture) => Fn(() => dithered(picture, floor(screenCoordinate.x), floor(screenCoordinate.y), amplitude))();
  if (!merged.smaa.enabled) return { output: grained(vec4(color)), pictureAt: null, shutter, lens };
  const smoothed = own(smaa(input(color)));
  smoothOnlyWhereNeeded(smoothed);
  const blended = smoothed.getTextureNode();
  return { output: grained(vec4(smoothed)), pictureAt: (at) => vec4(blended.load(at)), shutter, lens };
}

// The anti-aliasing as the library draws it (see SMAANode), cut to what changes the picture.
// Software GL works through both sides of a shader's branches, masked, for every pixel; it stops
// early only for a block of pixels that are all discarded, or that all fail a stencil test made
// before the shader. So:
// - a short pass writes no weight (the library's for a pixel without edges) to the pixels whose
//   edges, sampled as the weights pass samples them, are none, and marks them in a stencil; the
//   weights pass (a search along each edge) runs only on the pixels left unmarked, so every
//   pixel is written once and the target needs no clearing. That sample at a pixel's centre
//   also takes in a trace of the pixels around it, so a pixel beside an edge has weights too:
//   the pixels the edges pass drew would miss those;
// - the blend, which blends each pixel with its neighbour across the edge of most weight, is
//   computed without its branch, with the same samples at the same coordinates (a mix by a
//   weight of 0 is the pixel itself), and writes every pixel over a target it does not clear.
// Every pixel comes out as the library's. Replaces the node's materials once its own setup has
// made them, and its draw.
export function smoothOnlyWhereNeeded(node) {
  // Edges are read as red and green only: two channels hold them as exactly as four.
  node._renderTargetEdges.texture.format = THREE.RGFormat;
  node._renderTargetWeights.depthBuffer = true;
  node._renderTargetWeights.stencilBuffer = true;
  node.setup = function setup(builder) {
    const output = Object.getPrototypeOf(this).setup.call(this, builder);
    this._materialMarks = edgeMarks(this);
    testMarks(this._materialWeights);
    this._materialBlend.fragmentNode = smaaBlend(this);
    this._materialBlend.needsUpdate = true;
    return output;
  };
  node.updateBefore = drawSmaaPasses;
  node.dispose = function dispose() {
    Object.getPrototypeOf(this).dispose.call(this);
    if (this._materialMarks) this._materialMarks.dispose();
  };
}

// Writes no weight to the pixels without edges and marks them in the stencil.
function edgeMarks(node) {
  const edges = node._edgesTextureUniform;
  const uvNode = node.textureNode.uvNode || uv();
  const marks = new THREE.NodeMaterial();
  marks.name = 'SMAANode.marks';
  marks.fragmentNode = Fn(() => {
    dot(edges.sample(uvNode).rg, vec2(1.0)).notEqual(0).discard();
    return vec4(0);
  })();
  marks.depthTest = false;
  marks.depthWrite = false;
  marks.stencilWrite = true;
  marks.stencilRef = 1;
  marks.stencilFunc = THREE.AlwaysStencilFunc;
  marks.stencilZPass = THREE.ReplaceStencilOp;
  return marks;
}

// Has a pass draw only the pixels left unmarked. It writes no stencil and has no discard of its
// own, so software GL tests the stencil before running the shader.
function testMarks(material) {
  material.depthTest = false;
  material.depthWrite = false;
  material.stencilWrite = true;
  material.stencilRef = 1;
  material.stencilFunc = THREE.NotEqualStencilFunc;
  material.stencilWriteMask = 0;
  material.needsUpdate = true;
}

const smaaQuad = new THREE.QuadMesh();
const smaaDrawSize = new THREE.Vector2();
let smaaRendererState;

function drawSmaaPasses(frame) {
  const { renderer } = frame;
  smaaRendererState = THREE.RendererUtils.resetRendererState(renderer, smaaRendererState);
  const size = renderer.getDrawingBufferSize(smaaDrawSize);
  this.setSize(size.width, size.height);
  renderer.setRenderTarget(this._renderTargetEdges);
  smaaQuad.material = this._materialEdges;
  smaaQuad.render(renderer);
  // Each frame marks with its own number, 1 to 255, and tests for it: marks of the frames before
  // differ and need no clearing until the numbers start again (a new target starts cleared).
  const number = this._marksNumber = (this._marksNumber || 0) % 255 + 1;
  this._materialMarks.stencilRef = number;
  this._materialWeights.stencilRef = number;
  renderer.autoClearColor = false;
  renderer.autoClearDepth = number === 1;
  renderer.autoClearStencil = number === 1;
  renderer.setRenderTarget(this._renderTargetWeights);
  smaaQuad.material = this._materialMarks;
  smaaQuad.render(renderer);
  renderer.autoClear = false;
  smaaQuad.material = this._materialWeights;
  smaaQuad.render(renderer);
  renderer.setRenderTarget(this._renderTargetBlend);
  smaaQuad.material = this._materialBlend;
  smaaQuad.render(renderer);
  THREE.RendererUtils.restoreRendererState(renderer, smaaRendererState);
}

function smaaBlend(node) {
  const picture = node.textureNode;
  const uvNode = picture.uvNode || uv();
  const invSize = node._invSize;
  const weights = node._weightsTextureUniform;
  return Fn(() => {
    const vOffset1 = vec4(uvNode.xy, uvNode.xy).add(vec4(invSize.xy, invSize.xy).mul(vec4(1.0, 0.0, 0.0, 1.0))).toVertexStage();
    // The weights of the pixel's edges: bottom and left from the pixel, top and right from its
    // neighbours.
    const a = vec4().toVar();
    a.xz = weights.sample(uvNode).xz;
    a.y = weights.sample(vOffset1.zw).g;
    a.w = weights.sample(vOffset1.xy).a;
    const offset = vec2().toVar();
    offset.x = a.a.greaterThan(a.b).select(a.a, a.b.negate());
    offset.y = a.g.greaterThan(a.r).select(a.g, a.r.negate());
    const horizontal = abs(offset.x).greaterThan(abs(offset.y));
    const toward = horizontal.select(vec2(sign(offset.x), 0), vec2(0, sign(offset.y)));
    const amount = horizontal.select(abs(offset.x), abs(offset.y));
    const pixel = picture.sample(uvNode);
    const across = picture.sample(uvNode.add(toward.mul(invSize)));
    return mix(pixel, across, dot(a, vec4(1.0)).lessThan(1e-5).select(float(0), amount));
  })();
}

// The grain added to every exported pixel against banding, from the pixel's whole coordinates.
export function dithered(color, x, y, amplitude) {
  const n = hash(x.add(y.mul(8192)));
  return vec4(color.rgb.add(n.sub(0.5).mul(2).mul(amplitude)), color.a);
}

// ---- Shared effect chains -------------------------------------------------------------------

// Compositions whose effects have the same structure draw with one effect chain (scene pass,
// effect graph, render pipeline) per renderer and use: one for the canvas, one for captures,
// which draw at another size. Its full-size targets and shader programs are made once instead
// of once per composition: a composition built in a live page then draws at once with targets
// that exist, where targets of its own took seconds of software GL to allocate and clear.
// Before each draw the chain is pointed at the composition's scene and camera and given its
// effect values. A chain no composition uses any more is released by releaseIdleChains.
const CHAIN_USES = Object.freeze(['shown', 'capture', 'flat capture']);
const effectChains = new WeakMap();
const idleChains = new Set();

function chainsOf(renderer) {
  let chains = effectChains.get(renderer);
  if (!chains) {
    chains = new Map();
    effectChains.set(renderer, chains);
  }
  return chains;
}

function makeChain(renderer, composed, use, key) {
  // A flat capture has no edges to smooth (see capturedUse): no anti-aliasing, no multisampling.
  const flat = use === 'flat capture';
  const merged = flat ? Object.assign({}, composed, { smaa: Object.assign({}, composed.smaa, { enabled: false }) }) : composed;
  // Placeholders until the first draw names the composition's own scene and camera. GTAO reads
  // the camera's projection through a camera of the chain's, which takes the drawn camera's.
  const scenePass = pass(new THREE.Scene(), new THREE.PerspectiveCamera(), flat ? { samples: 0 } : {});
  // A multisampled pass resolves its depth into its depth texture after the draw as it resolves
  // its colour, a blit as large as the colour's that software GL pays on every frame. Only the
  // effects that read the depth need it resolved; the multisampled depth the draw tests against
  // is the pass's own either way.
  scenePass.renderTarget.resolveDepthBuffer = readsSceneDepth(merged);
  const occlusionCamera = new THREE.PerspectiveCamera();
  const nodes = scenePassNodes(scenePass);
  const live = makeLiveValues(merged);
  const owned = [];
  const { output: finalNode, pictureAt, shutter, lens } = buildChain(nodes, occlusionCamera, renderer, merged, live, owned);
  const pipeline = new THREE.RenderPipeline(renderer, finalNode);
  pipeline.outputColorTransform = false;
  // `pictureAt`: the picture before the grain at whole coordinates, when the last effect draws one
  // (the anti-aliasing); `averagings`: pipelines that average it per block (see the captures).
  const chain = { renderer, use, key, nodes, live, owned, pipeline, pictureAt, averagings: new Map(), occlusionCamera,
    shutter, lens, users: new Map(), drawn: false, ready: false };
  chain.whenReady = lookupsLoaded(owned).then(() => {
    chain.ready = true;
    // A picture the canvas got before then is drawn again.
    if (use === 'shown' && chain.drawn && chain.users.size > 0) repaintShown(renderer);
  });
  return chain;
}

// Anti-aliasing (SMAA) reads two lookup pictures that each new effect graph decodes anew, in the
// background, and hands to the GPU only once they have loaded: a chain that draws before then
// smooths edges wrongly (a capture of a new chain came out different from the same capture
// moments later, and the GL reported its lookup textures as not renderable).
function lookupsLoaded(owned) {
  const waits = [];
  for (const node of owned) {
    for (const name of ['_areaTexture', '_searchTexture']) {
      const lookup = node[name];
      const image = lookup && lookup.image;
      // A texture's version moves on when its picture is marked as loaded.
      if (!image || typeof image.addEventListener !== 'function' || lookup.version > 0) continue;
      waits.push(new Promise((resolve) => {
        image.addEventListener('load', resolve, { once: true });
        image.addEventListener('error', resolve, { once: true });
      }));
    }
  }
  return Promise.all(waits);
}

// The chain a composition draws with for that use, made on first need.
export function chainFor(record, use) {
  const chains = chainsOf(record.renderer);
  const key = use + '#' + record.key;
  let chain = chains.get(key);
  if (!chain) {
    chain = makeChain(record.renderer, record.merged, use, key);
    chains.set(key, chain);
  }
  chain.users.set(record.id, record);
  idleChains.delete(chain);
  record.chains[use] = chain;
  return chain;
}

// Points a chain at a composition: its scene, camera and effect values.
export function bindChain(chain, record) {
  const scenePass = chain.nodes.pass;
  scenePass.scene = record.scene;
  scenePass.camera = record.camera;
  const camera = record.camera;
  const proxy = chain.occlusionCamera;
  proxy.near = camera.near;
  proxy.far = camera.far;
  proxy.projectionMatrix.copy(camera.projectionMatrix);
  proxy.projectionMatrixInverse.copy(camera.projectionMatrixInverse);
  copyLiveValues(chain.live, record.merged);
  chain.live.dof.focusDistance.value = chain.live.dof.baseFocusDistance * focusMultiplier(record.objects);
  return chain.live;
}

// The passes of an effect chain (the scene pass, each effect's own targets) run once per frame
// of the renderer, which moves on at the page's animation frames. A second draw in the same frame,
// of another composition or of the same one changed since (a capture after a seek, the next
// export frame), would hand out the passes of the first: every draw is a frame of its own. Under
// load the animation frames come seconds apart, and two captures in one were the same picture.
// The frame moves on before every draw, not only when the chain drew in the current one: a draw
// that finds three's animation loop at rest starts it again, which moves the frame on in the
// middle of that draw (see stopLoopWhenIdle), so the frame the chain noted before it was not the
// frame its passes ran in, and the next draw in that frame drew none of them.
export function freshFrameFor(chain, record) {
  const frame = record.renderer._nodes && record.renderer._nodes.nodeFrame;
  if (!frame) return;
  frame.update();
  chain.drawn = true;
}

// The scene pass takes its size as it draws, but depth of field sizes its targets after the pass's
// picture before that: on a chain's first draw (the pass still 1 x 1) or the first after the pixel
// ratio changed, it blurred a picture of the old size and spread it over the whole frame (a
// capture right after depth of field was switched on came out up to 180 levels off the next). The
// pass is given the size it is about to draw at first.
const scenePassSize = new THREE.Vector2();

export function sizeScenePass(chain, renderer) {
  const size = renderer.getDrawingBufferSize(scenePassSize);
  chain.nodes.pass.setSize(size.width, size.height);
}

// A chain with blurs about to draw, bound to its composition: the motion blur draws only when
// something moved since the last motion-blurred draw (see shutterBlurPass), the depth of field
// leaves out its near field when nothing lies before the focus.
export function settleBlurs(chain) {
  const scenePass = chain.nodes.pass;
  if (chain.shutter) chain.shutter.moving = movedSinceLastDraw(scenePass.scene, scenePass.camera);
  if (chain.lens) {
    const { focusDistance, focalLength } = chain.live.dof;
    chain.lens.nearFieldEmpty = nothingBeforeFocus(scenePass.scene, scenePass.camera, focusDistance.value, focalLength.value);
  }
}

export function leaveChains(record) {
  for (const use of CHAIN_USES) leaveChain(record, use);
}

function leaveChain(record, use) {
  const chain = record.chains[use];
  if (!chain) return;
  delete record.chains[use];
  chain.users.delete(record.id);
  if (chain.users.size === 0) idleChains.add(chain);
  // The chain holds no scene that left the page.
  if (chain.nodes.pass.scene === record.scene) {
    chain.nodes.pass.scene = new THREE.Scene();
    chain.nodes.pass.camera = chain.occlusionCamera;
  }
}

function disposeChain(chain) {
  const chains = effectChains.get(chain.renderer);
  if (chains && chains.get(chain.key) === chain) chains.delete(chain.key);
  for (const node of chain.owned) {
    try {
      if (typeof node.dispose === 'function') node.dispose();
    } catch (e) {
      // A node that never drew has nothing to release.
    }
  }
  chain.owned.length = 0;
  try {
    chain.pipeline.dispose();
    for (const averaging of chain.averagings.values()) averaging.dispose();
    chain.averagings.clear();
    chain.nodes.pass.dispose();
  } catch (e) {
    console.warn(PREFIX + ' releasing an effect chain failed: ' + ((e && e.message) || e));
  }
}

// Gives back the chains no composition draws with. A replacement of compositions calls it once
// its new ones are built, so that a chain left by a composition taken down serves the one built
// in its place.
export function releaseIdleChains() {
  for (const chain of idleChains) {
    if (chain.users.size === 0) disposeChain(chain);
  }
  idleChains.clear();
}

// Gives back a renderer's chains of one use: each composition leaves its own, and those no
// composition draws with any more are released.
export function releaseChainsOfUse(renderer, use) {
  for (const chain of [...chainsOf(renderer).values()]) {
    if (chain.use !== use) continue;
    for (const record of [...chain.users.values()]) leaveChain(record, use);
  }
  for (const chain of idleChains) {
    if (chain.use !== use || chain.renderer !== renderer || chain.users.size > 0) continue;
    idleChains.delete(chain);
    disposeChain(chain);
  }
}
