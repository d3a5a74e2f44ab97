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
import { Node, NodeMaterial, NodeUpdateType, RenderTarget, Vector2, HalfFloatType, RedFormat, QuadMesh, RendererUtils } from 'three/webgpu';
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
    this._circleNode = texture(this._fieldsRT.textures[0]);
    this._nearAcrossNode = texture(this._nearAcrossRT.texture);
    this._blur64Node = texture(this._blur64RT.texture);
    this._nearNode = texture(this._blur16NearRT.texture);
    this._farNode = texture(this._blur16FarRT.texture);
    this._textureNode = texture(this._compositeRT.texture);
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
    renderer.setClearColor(0x000000, 0);
    const draw = (material, target, name) => {
      lensQuad.material = material;
      lensQuad.name = name;
      renderer.setRenderTarget(target);
      lensQuad.render(renderer);
    };
    draw(this._fieldsMaterial, this._fieldsRT, 'Lens [ circle ]');
    this._circleNode.value = this._fieldsRT.textures[0];
    draw(this._acrossMaterial, this._nearAcrossRT, 'Lens [ near circle across ]');
    draw(this._downMaterial, this._nearBlurredRT, 'Lens [ near circle down ]');
    this._circleNode.value = this._nearBlurredRT.texture;
    draw(this._blur64Material, this._blur64RT, 'Lens [ blur near ]');
    draw(this._blur16Material, this._blur16NearRT, 'Lens [ spread near ]');
    this._circleNode.value = this._fieldsRT.textures[1];
    draw(this._blur64Material, this._blur64RT, 'Lens [ blur far ]');
    draw(this._blur16Material, this._blur16FarRT, 'Lens [ spread far ]');
    draw(this._compositeMaterial, this._compositeRT, 'Lens [ composite ]');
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

    // The sharp picture with the far field's blur over it, then the near field's.
    this._compositeMaterial.contextNode = sharedContext;
    this._compositeMaterial.fragmentNode = Fn(() => {
      const at = uv();
      const near = this._nearNode.sample(at);
      const far = this._farNode.sample(at);
      const beauty = this.textureNode.sample(at);
      const behind = mix(beauty.rgb, far.rgb, min(far.a, 0.5).mul(2));
      return vec4(mix(behind, near.rgb, min(near.a, 0.5).mul(2)), 1);
    })();
    this._compositeMaterial.needsUpdate = true;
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
      this._blur16Material, this._compositeMaterial]) {
      material.dispose();
    }
  }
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
