// Stands in for the elements module in page-core tests and the page benchmark: one WebGL2-backed
// renderer per composition with a small box at the left, registered with the post-processing
// module, and a paused timeline as long as the composition. A page may place and colour a
// composition's box through `window.__standInBoxes[id]` = {x, y, color}.
import * as THREE from 'three/webgpu';

window.__timelines = window.__timelines || {};
const width = Number(document.documentElement.getAttribute('data-width'));
const height = Number(document.documentElement.getAttribute('data-height'));

for (const comp of document.querySelectorAll('[data-composition-id]')) {
  const id = comp.getAttribute('data-composition-id');
  const duration = Number(comp.getAttribute('data-duration')) || 0;
  const canvas = document.createElement('canvas');
  canvas.style.width = '100%';
  canvas.style.height = '100%';
  comp.appendChild(canvas);
  const renderer = new THREE.WebGPURenderer({ canvas, alpha: true, antialias: false });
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
  await window.__registerScene(id, { renderer, scene, camera, objects: { box } });
  const timeline = gsap.timeline({ paused: true });
  timeline.to(box.rotation, { y: Math.PI, duration: Math.max(duration, 0.001), ease: 'none' }, 0);
  window.__timelines[id] = timeline;
}
window.__pwElementsReady = true;
