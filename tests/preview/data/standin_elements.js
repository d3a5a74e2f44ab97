// Stands in for the elements module in page-core tests and the page benchmark: one WebGL2-backed
// renderer per composition with a small box at the left, registered with the post-processing
// module, and a paused timeline as long as the composition. A page may place and colour a
// composition's box through `window.__standInBoxes[id]` = {x, y, color}, and put a plane of
// fine detail in front through `window.__standInDetail[id]` = true: a pattern whose every
// texel differs from its neighbours in colour and alpha (some clear, some half, some opaque),
// about one texel to a pixel of a twice-supersampled capture, over the middle 60 % of the view.
// Its renderer draws without multisampling unless `window.__standInMultisampled[id]` = true.
import * as THREE from 'three/webgpu';

window.__timelines = window.__timelines || {};
const width = Number(document.documentElement.getAttribute('data-width'));
const height = Number(document.documentElement.getAttribute('data-height'));

function detailPlane(camera, width, height) {
  const share = 0.6;
  const tw = Math.round(2 * width * share), th = Math.round(2 * height * share);
  const texels = new Uint8Array(tw * th * 4);
  const alphas = [0, 96, 255, 160];
  for (let y = 0; y < th; y += 1) {
    for (let x = 0; x < tw; x += 1) {
      const i = (y * tw + x) * 4;
      texels[i] = (x * 37) % 256;
      texels[i + 1] = (y * 59) % 256;
      texels[i + 2] = ((x ^ y) * 11) % 256;
      texels[i + 3] = alphas[(x + 2 * y) % 4];
    }
  }
  const map = new THREE.DataTexture(texels, tw, th, THREE.RGBAFormat, THREE.UnsignedByteType);
  map.magFilter = THREE.NearestFilter;
  map.minFilter = THREE.NearestFilter;
  map.generateMipmaps = false;
  map.needsUpdate = true;
  const viewHeight = 2 * camera.position.z * Math.tan(THREE.MathUtils.degToRad(camera.fov / 2));
  const plane = new THREE.Mesh(new THREE.PlaneGeometry(viewHeight * share * width / height, viewHeight * share),
    new THREE.MeshBasicNodeMaterial({ map, transparent: true }));
  return plane;
}

for (const comp of document.querySelectorAll('[data-composition-id]')) {
  const id = comp.getAttribute('data-composition-id');
  const duration = Number(comp.getAttribute('data-duration')) || 0;
  const canvas = document.createElement('canvas');
  canvas.style.width = '100%';
  canvas.style.height = '100%';
  comp.appendChild(canvas);
  // As the elements module's, multisampled, when `window.__standInMultisampled[id]` is true.
  const antialias = (window.__standInMultisampled || {})[id] === true;
  const renderer = new THREE.WebGPURenderer({ canvas, alpha: true, antialias });
  renderer.setPixelRatio(1);
  renderer.setSize(width, height, false);
  renderer.setClearColor(0x000000, 0);
  await renderer.init();
  const scene = new THREE.Scene();
  const camera = new THREE.PerspectiveCamera(40, width / height, 0.1, 100);
  camera.position.set(0, 0, 5);
  const placed = (window.__standInBoxes || {})[id] || {};
  const color = placed.color === undefined ? 0x00ff00 : placed.color;
  const box = new THREE.Mesh(new THREE.BoxGeometry(0.4, 0.4, 0.4), new THREE.MeshBasicNodeMaterial({ color }));
  box.position.set(placed.x === undefined ? -1.6 : placed.x, placed.y === undefined ? 0 : placed.y, 0);
  scene.add(box);
  if ((window.__standInDetail || {})[id] === true) scene.add(detailPlane(camera, width, height));
  await window.__registerScene(id, { renderer, scene, camera, objects: { box } });
  const timeline = gsap.timeline({ paused: true });
  timeline.to(box.rotation, { y: Math.PI, duration: Math.max(duration, 0.001), ease: 'none' }, 0);
  window.__timelines[id] = timeline;
}
window.__pwElementsReady = true;
