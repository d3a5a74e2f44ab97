// Anamorphic streaks: a horizontal, brightness-gated smear of the input, to be added to the
// image. The installed three.js no longer ships this display node, so the page gets this one
// under the same name and call form: anamorphic(node, threshold, scale, samples).
import { Fn, float, int, vec2, vec3, vec4, uv, Loop, luminance, smoothstep, convertToTexture, uniform } from 'three/tsl';

// Half the streak's length in texture coordinates for a scale of 1.
const SPREAD_PER_SCALE = 0.01;

export const anamorphic = (node, threshold = 0.9, scale = 3, samples = 32) => {
  const input = convertToTexture(node);
  const thresholdNode = threshold && threshold.isNode ? threshold : uniform(Number(threshold));
  const scaleNode = scale && scale.isNode ? scale : uniform(Number(scale));
  const count = Math.max(2, Math.round(Number(samples) || 32));

  return Fn(() => {
    const coord = uv();
    const sum = vec3(0).toVar();
    const weights = float(0).toVar();
    Loop({ start: int(0), end: int(count), type: 'int', condition: '<' }, ({ i }) => {
      const t = float(i).div(float(count - 1)).mul(2).sub(1);
      const weight = float(1).sub(t.abs());
      const sample = input.sample(coord.add(vec2(t.mul(scaleNode).mul(SPREAD_PER_SCALE), 0))).rgb;
      const bright = smoothstep(thresholdNode, thresholdNode.add(0.1), luminance(sample));
      sum.addAssign(sample.mul(bright).mul(weight));
      weights.addAssign(weight);
    });
    return vec4(sum.div(weights), 0);
  })();
};

export default anamorphic;
