// The effect chain's depth of field and motion blur: three's lens blur and motion blur, drawn with
// less software GL work for the same picture (the motion blur as the mean of its taps, see
// shutterBlur).
//
// three's depth-of-field node blurs the near field's circle of confusion at full size in two
// full-size passes and then reads it only at half size, and blurs every pixel with 64 and then 16
// taps even where its circle is empty (all taps then fall on the pixel itself). Here the circle's
// blur runs at the sizes it is read at (a linear tap halfway between two texels is their average,
// so a blur drawn at half width and then at half height gives the averages the half-size read
// took), and a pixel whose circle is empty takes its one tap for the 64 or 16 equal ones. Motion
// blur likewise takes one tap where nothing moves.
//
// The composite and the motion blur are still drawn into half-float targets that the next pass
// reads: worked out by that pass instead, they came out a level apart on a few per cent of the
// pixels, which anti-aliasing then turned into edges found or lost (up to 14 levels).
//
// Software GL runs a shader on blocks of pixels together; a loop ends once no pixel of the block
// needs another round, so a block of still or sharp pixels skips the taps (a branch would not:
// both of its sides run).
import {
  Node, NodeMaterial, NodeUpdateType, RenderTarget, Vector2, HalfFloatType, RedFormat, QuadMesh, RendererUtils, Matrix4, Object3D,
  TextureNode, Vector3,
} from 'three/webgpu';
import {
  Fn, uniform, smoothstep, step, max, min, mix, float, int, vec2, vec3, vec4, uv, Loop, uniformArray, outputStruct,
  property, context, texture, select, convertToTexture, nodeObject, ivec2, screenCoordinate,
} from 'three/tsl';

const lensQuad = /*@__PURE__*/ new QuadMesh();
let lensRendererState;

// The lens's sample points as three's node lays them out (Vogel's method): 64 for the blur,
// 16 for the spread of its brightest taps.
function lensKernels() {
  const goldenAngle = 2.39996323;
  const count = 80;
  const points64 = [];
  const points16 = [];
  for (let i = 0; i < count; i += 1) {
    const theta = i * goldenAngle;
    const r = Math.sqrt(i) / Math.sqrt(count);
    const p = new Vector2(r * Math.cos(theta), r * Math.sin(theta));
    if (i % 5 === 0) points16.push(p);
    else points64.push(p);
  }
  return { points16, points64 };
}

// The weights of the Gaussian blur three's node gives the near circle (sigma 2: a centre tap and
// six a side).
function circleBlurWeights() {
  const radius = 3 + 2 * 2;
  const sigma = radius / 3;
  const weights = [1];
  let sum = 1;
  for (let i = 1; i < radius; i += 1) {
    const w = Math.exp((-0.5 * i * i) / (sigma * sigma));
    weights.push(w);
    sum += 2 * w;
  }
  return weights.map((w) => w / sum);
}

class LensBlurNode extends Node {
  static get type() {
    return 'LensBlurNode';
  }

  constructor(textureNode, viewZNode, focusDistanceNode, focalLengthNode, bokehScaleNode) {
    super('vec4');
    this.textureNode = textureNode;
    this.viewZNode = viewZNode;
    this.focusDistanceNode = focusDistanceNode;
    this.focalLengthNode = focalLengthNode;
    this.bokehScaleNode = bokehScaleNode;
    // One over the input's full size: the taps' unit, at every size a pass draws at.
    this._invSize = uniform(new Vector2());
    const red = { depthBuffer: false, type: HalfFloatType, format: RedFormat };
    const colour = { depthBuffer: false, type: HalfFloatType };
    this._fieldsRT = new RenderTarget(1, 1, Object.assign({ count: 2 }, red));
    this._nearAcrossRT = new RenderTarget(1, 1, red);
    this._nearBlurredRT = new RenderTarget(1, 1, red);
    this._blur64RT = new RenderTarget(1, 1, colour);
    this._blur16NearRT = new RenderTarget(1, 1, colour);
    this._blur16FarRT = new RenderTarget(1, 1, colour);
    this._compositeRT = new RenderTarget(1, 1, colour);
    this._fieldsMaterial = new NodeMaterial();
    this._acrossMaterial = new NodeMaterial();
    this._downMaterial = new NodeMaterial();
    this._blur64Material = new NodeMaterial();
    this._blur16Material = new NodeMaterial();
    this._compositeMaterial = new NodeMaterial();
    this._behindMaterial = new NodeMaterial();
    this._circleNode = texture(this._fieldsRT.textures[0]);
    this._nearAcrossNode = texture(this._nearAcrossRT.texture);
    this._blur64Node = texture(this._blur64RT.texture);
    this._nearNode = texture(this._blur16NearRT.texture);
    this._farNode = texture(this._blur16FarRT.texture);
    this._textureNode = texture(this._compositeRT.texture);
    // Set before each draw (see nothingBeforeFocus): the near field's passes are left out.
    this.nearFieldEmpty = false;
    this.updateBeforeType = NodeUpdateType.FRAME;
  }

  setSize(width, height) {
    const halfW = Math.round(width / 2);
    const halfH = Math.round(height / 2);
    this._invSize.value.set(1 / width, 1 / height);
    this._fieldsRT.setSize(width, height);
    this._compositeRT.setSize(width, height);
    this._nearAcrossRT.setSize(halfW, height);
    for (const target of [this._nearBlurredRT, this._blur64RT, this._blur16NearRT, this._blur16FarRT]) target.setSize(halfW, halfH);
  }

  updateBefore(frame) {
    const { renderer } = frame;
    const map = this.textureNode.value;
    this.setSize(map.image.width, map.image.height);
    lensRendererState = RendererUtils.resetRendererState(renderer, lensRendererState);
    // Each pass's quad covers its whole target without blending: clearing the target first only
    // costs a full-size write.
    renderer.autoClear = false;
    const draw = (material, target, name) => {
      lensQuad.material = material;
      lensQuad.name = name;
      renderer.setRenderTarget(target);
      lensQuad.render(renderer);
    };
    draw(this._fieldsMaterial, this._fieldsRT, 'Lens [ circle ]');
    // Nothing before the focus: the near field's circle is empty at every pixel, and so are its
    // blur and spread, which the composite mixes in by that circle: by nothing.
    if (!this.nearFieldEmpty) {
      this._circleNode.value = this._fieldsRT.textures[0];
      draw(this._acrossMaterial, this._nearAcrossRT, 'Lens [ near circle across ]');
      draw(this._downMaterial, this._nearBlurredRT, 'Lens [ near circle down ]');
      this._circleNode.value = this._nearBlurredRT.texture;
      draw(this._blur64Material, this._blur64RT, 'Lens [ blur near ]');
      draw(this._blur16Material, this._blur16NearRT, 'Lens [ spread near ]');
    }
    this._circleNode.value = this._fieldsRT.textures[1];
    draw(this._blur64Material, this._blur64RT, 'Lens [ blur far ]');
    draw(this._blur16Material, this._blur16FarRT, 'Lens [ spread far ]');
    if (this.nearFieldEmpty) draw(this._behindMaterial, this._compositeRT, 'Lens [ composite, behind the focus ]');
    else draw(this._compositeMaterial, this._compositeRT, 'Lens [ composite ]');
    RendererUtils.restoreRendererState(renderer, lensRendererState);
  }

  setup(builder) {
    const sharedContext = context(builder.getSharedContext());
    const kernels = lensKernels();

    // The circle of confusion of each pixel, split into the field before the focus and the
    // field behind it.
    const nearField = property('float');
    const farField = property('float');
    const circle = Fn(() => {
      const signedDist = this.viewZNode.negate().sub(this.focusDistanceNode);
      const size = smoothstep(0, this.focalLengthNode, signedDist.abs());
      nearField.assign(step(signedDist, 0).mul(size));
      farField.assign(step(0, signedDist).mul(size));
      return float(0);
    });
    this._fieldsMaterial.contextNode = sharedContext;
    this._fieldsMaterial.colorNode = circle();
    this._fieldsMaterial.outputNode = outputStruct(nearField, farField);
    this._fieldsMaterial.needsUpdate = true;

    // The near circle blurred across, then down, so that blurred objects before the focus
    // blend into what lies behind them without hard edges.
    const weights = circleBlurWeights();
    const gaussian = (source, direction) => Fn(() => {
      const at = uv();
      const sum = source.sample(at).r.mul(weights[0]).toVar();
      for (let i = 1; i < weights.length; i += 1) {
        const offset = vec2(direction.mul(this._invSize.mul(float(i)))).toVar();
        sum.addAssign(source.sample(at.add(offset)).r.add(source.sample(at.sub(offset)).r).mul(float(weights[i])));
      }
      return vec4(sum, 0, 0, 1);
    })();
    this._acrossMaterial.fragmentNode = gaussian(this._circleNode, vec2(1, 0));
    this._acrossMaterial.needsUpdate = true;
    this._downMaterial.fragmentNode = gaussian(this._nearAcrossNode, vec2(0, 1));
    this._downMaterial.needsUpdate = true;

    // The lens blur: the mean of 64 taps over the circle. A pixel whose circle is empty has all
    // of them at its own place, and their mean is its own tap.
    const points64 = uniformArray(kernels.points64);
    const blur64 = Fn(() => {
      const at = uv();
      const size = this._circleNode.sample(at).r;
      const spread = this._invSize.mul(this.bokehScaleNode).mul(size);
      const taps = select(size.greaterThan(0), int(64), int(1));
      const sum = vec3(0).toVar();
      Loop(taps, ({ i }) => {
        sum.addAssign(this.textureNode.sample(at.add(spread.mul(points64.element(i)))).rgb);
      });
      return vec4(sum.div(float(taps)), size);
    });
    this._blur64Material.contextNode = sharedContext;
    this._blur64Material.fragmentNode = blur64();
    this._blur64Material.needsUpdate = true;

    // The brightest of 16 taps of the blur over the circle, as bokeh spreads highlights; an empty
    // circle keeps the pixel's own.
    const points16 = uniformArray(kernels.points16);
    const blur16 = Fn(() => {
      const at = uv();
      const own = this._blur64Node.sample(at);
      const size = own.a;
      const spread = this._invSize.mul(this.bokehScaleNode).mul(size);
      const brightest = own.rgb.toVar();
      Loop(select(size.greaterThan(0), int(16), int(0)), ({ i }) => {
        brightest.assign(max(this._blur64Node.sample(at.add(spread.mul(points16.element(i)))).rgb, brightest));
      });
      return vec4(brightest, size);
    });
    this._blur16Material.contextNode = sharedContext;
    this._blur16Material.fragmentNode = blur16();
    this._blur16Material.needsUpdate = true;

    // The sharp picture with the far field's blur over it, then the near field's. With an empty
    // near field the second mix, by a circle of 0, gives its first colour back as it is: that
    // composite takes the far field's alone.
    const behindFocus = (at) => {
      const far = this._farNode.sample(at);
      const beauty = this.textureNode.sample(at);
      return mix(beauty.rgb, far.rgb, min(far.a, 0.5).mul(2));
    };
    this._compositeMaterial.contextNode = sharedContext;
    this._compositeMaterial.fragmentNode = Fn(() => {
      const at = uv();
      const near = this._nearNode.sample(at);
      return vec4(mix(behindFocus(at), near.rgb, min(near.a, 0.5).mul(2)), 1);
    })();
    this._compositeMaterial.needsUpdate = true;
    this._behindMaterial.contextNode = sharedContext;
    this._behindMaterial.fragmentNode = Fn(() => vec4(behindFocus(uv()), 1))();
    this._behindMaterial.needsUpdate = true;
    return this._textureNode;
  }

  getTextureNode() {
    return this._textureNode;
  }

  dispose() {
    super.dispose();
    for (const target of [this._fieldsRT, this._nearAcrossRT, this._nearBlurredRT, this._blur64RT, this._blur16NearRT,
      this._blur16FarRT, this._compositeRT]) {
      target.dispose();
    }
    for (const material of [this._fieldsMaterial, this._acrossMaterial, this._downMaterial, this._blur64Material,
      this._blur16Material, this._compositeMaterial, this._behindMaterial]) {
      material.dispose();
    }
  }
}

const lensCorner = new Vector3();
const lensToView = new Matrix4();

// The largest circle of confusion the near field may hold and still be stored as zero: its target
// is half-float, which rounds anything below 2^-25 to zero (a quarter of that, for margin).
const EMPTY_CIRCLE = 2 ** -27;

// Whether no pixel of what `camera` sees of `scene` has a near field (a circle of confusion before
// the focus that is not stored as zero): the corners of each drawn object's bounding box lie at or
// beyond the focus, give or take the depth buffer's rounding there (objects that write no depth
// aside). An object right at the focus
// (the device a default focus is set for) has a circle of next to nothing, stored as zero.
// Objects whose drawn shape their bounds may not hold (bones, instances, morphs, points, lines,
// sprites) are taken as lying before it.
export function nothingBeforeFocus(scene, camera, focusDistance, focalLength) {
  if (!(focalLength > 0) || !(camera.near > 0)) return false;
  if (scene.matrixWorldAutoUpdate === true) scene.updateMatrixWorld();
  if (camera.parent === null && camera.matrixWorldAutoUpdate === true) camera.updateMatrixWorld();
  const circleAt = (depth) => {
    // Depth read back from a 24-bit buffer is off by up to about depth^2 / near * 2^-24; four
    // times that is allowed for.
    const slack = (depth * depth / camera.near) * 2 ** -22;
    const t = Math.min(1, Math.max(0, focusDistance - depth + slack) / focalLength);
    return t * t * (3 - 2 * t);
  };
  let clear = true;
  scene.traverseVisible((object) => {
    if (!clear || object === camera || object.isLight === true || (!object.isMesh && !object.isLine && !object.isPoints && !object.isSprite)) return;
    // The circle is worked out from the depth the scene pass wrote: what writes none has no say.
    const materials = Array.isArray(object.material) ? object.material : [object.material];
    if (materials.length > 0 && materials.every((material) => material && material.depthWrite === false)) return;
    const geometry = object.geometry;
    if (!object.isMesh || movesOnItsOwn(object) || !geometry || !geometry.attributes || !geometry.attributes.position) {
      clear = false;
      return;
    }
    if (geometry.boundingBox === null) geometry.computeBoundingBox();
    const { min, max } = geometry.boundingBox;
    lensToView.multiplyMatrices(camera.matrixWorldInverse, object.matrixWorld);
    for (let corner = 0; corner < 8 && clear; corner += 1) {
      lensCorner.set(corner & 1 ? max.x : min.x, corner & 2 ? max.y : min.y, corner & 4 ? max.z : min.z).applyMatrix4(lensToView);
      const depth = -lensCorner.z;
      if (!(depth > camera.near) || !(circleAt(depth) < EMPTY_CIRCLE)) clear = false;
    }
  });
  return clear;
}

// Depth of field over `node` (drawn into a texture first unless it is one), as three's
// depth-of-field node draws it: view depth, focus distance, focal length and bokeh scale as
// three's node takes them.
export function lensBlur(node, viewZNode, focusDistance, focalLength, bokehScale) {
  return new LensBlurNode(convertToTexture(node), nodeObject(viewZNode), nodeObject(focusDistance),
    nodeObject(focalLength), nodeObject(bokehScale));
}

// Motion blur of the texture `inputNode` along `velocity` with `samples` taps (a whole number),
// placed as three's motion blur places them: the pixel's own tap and `samples` more along the
// velocity (none more when `samples` is below 1). The picture is the mean of all the taps taken:
// three's node divides their sum by `samples` alone, which brightens every pixel by one tap's
// share, still ones included. The own tap is the pixel's texel as stored: a linear tap at a
// texel's centre can take a trace of its neighbours in software GL, which anti-aliasing then
// turns into edges that are not in the picture. Where the velocity is zero every tap is the
// pixel's own, and so is their mean.
export function shutterBlur(inputNode, velocity, samples) {
  const taps = 1 + Math.max(0, samples);
  return Fn(() => {
    const at = uv();
    const still = velocity.x.equal(0).and(velocity.y.equal(0));
    const own = inputNode.load(ivec2(screenCoordinate));
    const sum = own.toVar();
    const last = select(still, int(0), int(samples));
    Loop({ start: int(1), end: last, type: 'int', condition: '<=' }, ({ i }) => {
      const offset = velocity.mul(float(i).div(float(samples - 1)).sub(0.5));
      sum.addAssign(inputNode.sample(at.add(offset)));
    });
    return select(still, own, sum.div(float(taps)));
  })();
}

// A motion blur that draws only when something moved. Where nothing a scene pass draws has moved
// since the last motion-blurred draw (see movedSinceLastDraw), the velocity of every pixel is zero,
// every tap is the pixel's own and the blur gives the picture back as it is: this texture is then
// its input, unblurred. A texture node, so that the effects after it read it as it stands.
class ShutterBlurNode extends TextureNode {
  static get type() {
    return 'ShutterBlurNode';
  }

  constructor(textureNode, velocityNode, samples) {
    const target = new RenderTarget(1, 1, { depthBuffer: false, type: HalfFloatType });
    super(target.texture, uv());
    this.textureNode = textureNode;
    this.moving = true;
    this._target = target;
    this._material = new NodeMaterial();
    this._material.name = 'Shutter';
    this._material.fragmentNode = shutterBlur(textureNode, velocityNode, samples);
    this.updateBeforeType = NodeUpdateType.FRAME;
  }

  updateBefore(frame) {
    if (!this.moving) {
      // The input is drawn for this frame as the blur's own draw would have had it drawn.
      frame.updateBeforeNode(this.textureNode.passNode || this.textureNode);
      this.value = this.textureNode.value;
      return;
    }
    const { renderer } = frame;
    const map = this.textureNode.value;
    this._target.setSize(map.image.width, map.image.height);
    shutterRendererState = RendererUtils.resetRendererState(renderer, shutterRendererState);
    renderer.autoClear = false;
    shutterQuad.material = this._material;
    shutterQuad.name = 'Shutter [ blur ]';
    renderer.setRenderTarget(this._target);
    shutterQuad.render(renderer);
    RendererUtils.restoreRendererState(renderer, shutterRendererState);
    this.value = this._target.texture;
  }

  setup(builder) {
    this._material.contextNode = context(builder.getSharedContext());
    this._material.needsUpdate = true;
    // The input is part of what reads this texture even while the blur does not draw: the scene
    // pass is set up and drawn for it.
    builder.getNodeProperties(this).inputNode = this.textureNode;
    return super.setup(builder);
  }

  // As three's render-to-texture node: a copy (a sample of it, say) reads this one's texture.
  clone() {
    const copy = new TextureNode(this.value, this.uvNode, this.levelNode);
    copy.sampler = this.sampler;
    copy.referenceNode = this;
    return copy;
  }

  dispose() {
    this._target.dispose();
    this._material.dispose();
    super.dispose();
  }
}

const shutterQuad = /*@__PURE__*/ new QuadMesh();
let shutterRendererState;

// Motion blur of the texture `inputNode` as shutterBlur draws it, as a texture of its own that is
// the input itself while nothing moves (`moving` false).
export function shutterBlurPass(inputNode, velocity, samples) {
  return new ShutterBlurNode(inputNode, nodeObject(velocity), samples);
}

// The matrices each object and camera had at the last motion-blurred draw, as three's velocity
// keeps them: per object, whatever chain drew it.
const drawnMatrices = new WeakMap();
const identity = new Matrix4();

// Objects whose velocity comes from more than their matrices (bones, instances, morphs) or whose
// matrices may change while they are drawn: taken as moving.
function movesOnItsOwn(object) {
  return object.isSkinnedMesh === true || object.isInstancedMesh === true || object.isBatchedMesh === true
    || (Array.isArray(object.morphTargetInfluences) && object.morphTargetInfluences.length > 0)
    || object.onBeforeRender !== Object3D.prototype.onBeforeRender;
}

function keptMatrixMoved(object, matrix, slot) {
  let kept = drawnMatrices.get(object);
  if (!kept) {
    kept = [];
    drawnMatrices.set(object, kept);
  }
  if (!kept[slot]) {
    kept[slot] = matrix.clone();
    return false;
  }
  const moved = !kept[slot].equals(matrix);
  kept[slot].copy(matrix);
  return moved;
}

// Whether anything the scene pass of `scene` through `camera` is about to draw moved since the
// last motion-blurred draw of it (the camera's view or projection, an object's matrix), with the
// matrices updated as the renderer updates them before it draws. Something seen for the first
// time has not moved: three's velocity starts from where it first sees it.
export function movedSinceLastDraw(scene, camera) {
  if (scene.matrixWorldAutoUpdate === true) scene.updateMatrixWorld();
  if (camera.parent === null && camera.matrixWorldAutoUpdate === true) camera.updateMatrixWorld();
  let moved = keptMatrixMoved(camera, camera.projectionMatrix, 0);
  moved = keptMatrixMoved(camera, camera.matrixWorldInverse, 1) || moved;
  scene.traverseVisible((object) => {
    if (object === camera) return;
    if (movesOnItsOwn(object)) moved = true;
    moved = keptMatrixMoved(object, object.matrixWorld || identity, 0) || moved;
  });
  return moved;
}
