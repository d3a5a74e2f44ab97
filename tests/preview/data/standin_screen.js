// Stands in for the elements module in the screen-content web test: one composition with a
// flat screen plane named "Display" filling the view, registered with the post-processing
// module, a paused timeline, and the screen's content from window.__testScreenContent.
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
  const camera = new THREE.OrthographicCamera(-1, 1, 1, -1, 0.1, 10);
  camera.position.set(0, 0, 5);
  const media = new THREE.Group();
  const plane = new THREE.Mesh(new THREE.PlaneGeometry(2, 2), new THREE.MeshBasicNodeMaterial({ color: 0x0000ff }));
  plane.name = 'Display';
  Object.assign(plane.userData, { flatPlane: true, planeWidth: 2, planeHeight: 2, cornerRadius: 0 });
  media.add(plane);
  scene.add(media);
  const handle = await window.__registerScene(id, { renderer, scene, camera, objects: { media } });
  const timeline = gsap.timeline({ paused: true });
  timeline.to({}, { duration: Math.max(duration, 0.001) }, 0);
  window.__timelines[id] = timeline;
  window.__initScreenContent(media, id, 'pw-media-test', (window.__testScreenContent || {})[id] || null, handle);
}
window.__pwElementsReady = true;
