// Materials of flat screens: a screen with rounded corners and its soft drop shadow.
import * as THREE from 'three/webgpu';
import { Fn, If, Discard, float, vec2, uniform, uv, smoothstep, length, abs, max, min, fwidth } from 'three/tsl';
import { shadowLayerValues, roundedRadiusFraction } from './plinkwave-postfx-rules.js';

// Signed distance to a rounded rectangle (Rw × Rh, corner r, shifted by o) on a W × H plane.
function roundedRect(W, H, Rw, Rh, r, ox, oy) {
  const p = uv().sub(0.5).mul(vec2(W, H)).sub(vec2(ox, oy));
  const q = abs(p).sub(vec2(float(Rw).div(2).sub(r), float(Rh).div(2).sub(r)));
  const dist = length(max(q, 0)).add(min(max(q.x, q.y), 0)).sub(r);
  const cornerMin = min(q.x, q.y).sub(r);
  return { dist, cornerMin };
}

export function makeRoundedScreenMaterial(W, H, radius) {
  const radiusUniform = uniform(roundedRadiusFraction(radius));
  const material = new THREE.MeshBasicNodeMaterial({ color: 0xffffff, transparent: true });
  material.toneMapped = false;
  material.opacityNode = Fn(() => {
    const r = radiusUniform.mul(Math.min(W, H));
    const d = roundedRect(W, H, W, H, r, 0, 0).dist;
    const aa = max(fwidth(d), 1e-5);
    const coverage = float(1).sub(smoothstep(aa.negate(), aa, d));
    If(coverage.lessThanEqual(0.5), () => {
      Discard();
    });
    return coverage;
  })();
  material.roundedRadiusUniform = radiusUniform;
  return material;
}

export function makeDropShadowMaterial(W, H, Rw, Rh, radius, layers) {
  const radiusUniform = uniform(Math.max(radius || 0, 0));
  const sigmaUniforms = [];
  const opacityUniforms = [];
  const offsets = [];
  for (const layer of layers || []) {
    const v = shadowLayerValues(layer);
    sigmaUniforms.push(uniform(v.sigma));
    opacityUniforms.push(uniform(v.opacity));
    offsets.push([v.offsetX, v.offsetY]);
  }
  const material = new THREE.MeshBasicNodeMaterial({ color: 0x000000, transparent: true, depthWrite: false });
  material.toneMapped = false;
  material.opacityNode = Fn(() => {
    let clear = float(1);
    sigmaUniforms.forEach((sigma, i) => {
      const shape = roundedRect(W, H, Rw, Rh, radiusUniform, offsets[i][0], offsets[i][1]);
      const e = sigma.mul(1.9);
      const a = float(1).sub(smoothstep(e.negate(), e, shape.dist))
        .mul(float(1).sub(smoothstep(e.negate(), e, shape.cornerMin)))
        .mul(opacityUniforms[i]);
      clear = clear.mul(float(1).sub(a));
    });
    return float(1).sub(clear);
  })();
  material.shadowRadiusUniform = radiusUniform;
  material.shadowSigmaUniforms = sigmaUniforms;
  material.shadowOpacityUniforms = opacityUniforms;
  return material;
}
