// The built-in phone model: what the preview page relies on when it puts a recording on the device
// frame "iphone-17-pro-max" (screen mesh, material names, measured size, upright rotation, the island
// cutout), and that the committed file is exactly what its generator makes.

import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

import * as THREE from 'three';
import { GLTFLoader } from 'three/examples/jsm/loaders/GLTFLoader.js';

import { buildPhoneModel } from '../../scripts/make-phone-model.mjs';

const root = join(dirname(fileURLToPath(import.meta.url)), '..', '..');
const modelPath = join(root, 'resources', 'iPhone17ProMax-optimized.glb');
const catalogSource = join(root, 'src', 'model', 'FrameCatalog.cpp');

// The catalogue row, written out here on purpose (not taken from the generator).
const ROW = {
    rawSize: [0.079115, 0.013487, 0.163081],
    upright: [Math.PI / 2, 0, 0],
    screenAspect: 1320 / 2868,
    screenHeight: 0.155,
    hide: ['17ProMax_2112', '17ProMax_Lens2'],
    cutout: { mats: ['17ProMax_Black2'], minX: -0.017, maxX: 0.017, minZ: -0.074, maxZ: -0.0625, maxY: 0.005 },
    colorwayMaterials: ['17ProMax_color', '17ProMax_color2', '17ProMax_2222'],
};
const SIZE_TOLERANCE = 1e-5; // 0.01 mm

const fileBytes = readFileSync(modelPath);

async function loadModel(bytes = fileBytes) {
    const buffer = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
    const gltf = await new GLTFLoader().parseAsync(buffer, '');
    return gltf.scene;
}

function meshes(object) {
    const list = [];
    object.traverse((node) => {
        if (node.isMesh)
            list.push(node);
    });
    return list;
}

// Places the model as the page does: centred, half a turn about z, then in a wrapper carrying the
// catalogue's upright rotation.
function placeLikePage(scene) {
    const centre = new THREE.Box3().setFromObject(scene).getCenter(new THREE.Vector3());
    scene.position.sub(centre);
    scene.rotation.z = -Math.PI;
    const wrapper = new THREE.Group();
    wrapper.rotation.set(...ROW.upright);
    wrapper.add(scene);
    wrapper.updateMatrixWorld(true);
    return wrapper;
}

function assertClose(actual, expected, tolerance, what) {
    assert.ok(Math.abs(actual - expected) <= tolerance, `${what}: ${actual} is not within ${tolerance} of ${expected}`);
}

// The page's cutout rule, on the mesh's own coordinates: the triangles whose three corners lie in the box.
function trianglesInCutout(mesh, box) {
    const pos = mesh.geometry.getAttribute('position');
    const index = mesh.geometry.getIndex().array;
    const inside = (i) => {
        const x = pos.getX(i), y = pos.getY(i), z = pos.getZ(i);
        return x >= box.minX && x <= box.maxX && z >= box.minZ && z <= box.maxZ && y <= box.maxY;
    };
    const hits = [];
    for (let t = 0; t < index.length; t += 3) {
        if (inside(index[t]) && inside(index[t + 1]) && inside(index[t + 2]))
            hits.push(t / 3);
    }
    return hits;
}

test('the row written here agrees with the catalogue the application holds', () => {
    const source = readFileSync(catalogSource, 'utf8');
    const literals = new Set([...source.matchAll(/"(17ProMax_[A-Za-z0-9_]+)"/g)].map((m) => m[1]));
    assert.deepEqual([...literals].sort(), [...ROW.colorwayMaterials, ...ROW.hide, ...ROW.cutout.mats].sort());
    const metrics = source.match(/Metrics\{\s*([-\d.e]+),\s*([-\d.e]+),\s*([-\d.e]+),/);
    assert.ok(metrics, 'metrics initialiser not found in FrameCatalog.cpp');
    assert.deepEqual(metrics.slice(1, 4).map(Number), ROW.rawSize);
    const cutout = source.match(/HardwareCutout\{\{[^}]*\},\s*([^}]*)\}/);
    assert.ok(cutout, 'cutout initialiser not found in FrameCatalog.cpp');
    const { minX, maxX, minZ, maxZ, maxY } = ROW.cutout;
    assert.deepEqual(cutout[1].split(',').map(Number), [minX, maxX, minZ, maxZ, maxY]);
    assert.match(source, /screenAspect = 1320\.0 \/ 2868\.0;/);
    assert.match(source, /screenHeight = 0\.155;/);
});

test('the file is small and exactly what the generator makes', async () => {
    assert.ok(fileBytes.length < 512 * 1024, `model is ${fileBytes.length} bytes`);
    const first = await buildPhoneModel();
    const second = await buildPhoneModel();
    assert.ok(Buffer.from(first).equals(Buffer.from(second)), 'two runs of the generator differ');
    assert.ok(Buffer.from(first).equals(fileBytes),
        'resources/iPhone17ProMax-optimized.glb is stale: run node scripts/make-phone-model.mjs');
});

test('a flat, indexed "Display" mesh with the screen aspect, mapped upright once the model stands', async () => {
    const scene = await loadModel();
    const displays = meshes(scene).filter((mesh) => mesh.name.toLowerCase() === 'display');
    assert.equal(displays.length, 1);
    const [display] = displays;
    assert.equal(display.name, 'Display');
    const geometry = display.geometry;
    assert.ok(geometry.getAttribute('uv') && geometry.getIndex());
    geometry.computeBoundingBox();
    const size = geometry.boundingBox.getSize(new THREE.Vector3());
    assert.ok(size.y < 1e-7, 'the screen is not flat in y');
    assertClose(size.x / size.z, ROW.screenAspect, 1e-4, 'screen aspect');
    assertClose(size.z, ROW.screenHeight, SIZE_TOLERANCE, 'screen height');

    placeLikePage(scene);
    const pos = geometry.getAttribute('position');
    const uv = geometry.getAttribute('uv');
    const world = (i) => new THREE.Vector3().fromBufferAttribute(pos, i).applyMatrix4(display.matrixWorld);
    const normal = new THREE.Vector3(0, -1, 0).transformDirection(display.matrixWorld);
    assertClose(normal.z, 1, 1e-6, 'screen normal towards the camera');
    // Upright without a vertical flip: u grows to the right, v grows downwards, (0, 0) at the top left.
    let left = 0, top = 0;
    for (let i = 1; i < pos.count; ++i) {
        if (world(i).x < world(left).x) left = i;
        if (world(i).y > world(top).y) top = i;
    }
    assertClose(uv.getX(left), 0, 1e-6, 'u at the left edge');
    assertClose(uv.getY(top), 0, 1e-6, 'v at the top edge');
    for (let i = 0; i < pos.count; ++i) {
        const p = world(i);
        assertClose(uv.getX(i), 0.5 + p.x / size.x, 1e-5, 'u across the screen');
        assertClose(uv.getY(i), 0.5 - p.y / size.z, 1e-5, 'v down the screen');
    }
});

test('measured size before and after the upright rotation', async () => {
    const scene = await loadModel();
    const raw = new THREE.Box3().setFromObject(scene).getSize(new THREE.Vector3()).toArray();
    raw.forEach((value, i) => assertClose(value, ROW.rawSize[i], SIZE_TOLERANCE, `raw size ${'xyz'[i]}`));

    const wrapper = placeLikePage(scene);
    const box = new THREE.Box3().setFromObject(wrapper);
    const [sx, sy, sz] = ROW.rawSize;
    const upright = box.getSize(new THREE.Vector3()).toArray();
    [sx, sz, sy].forEach((value, i) => assertClose(upright[i], value, SIZE_TOLERANCE, `upright size ${'xyz'[i]}`));

    // Standing: the screen is the nearest part, the island at the top, the back camera behind.
    const centreOf = (name) => {
        const mesh = meshes(scene).find((m) => m.material.name === name);
        return new THREE.Box3().setFromObject(mesh).getCenter(new THREE.Vector3());
    };
    assert.ok(centreOf('17ProMax_Screen').z > box.max.z - 0.0005);
    assert.ok(centreOf('17ProMax_Lens2').y > 0.06);
    assert.ok(centreOf('17ProMax_Lens').z < 0);
});

test('every material the catalogue row and its colourways name is on the model', async () => {
    const scene = await loadModel();
    const used = new Map();
    for (const mesh of meshes(scene)) {
        for (const material of [mesh.material].flat())
            used.set(material.name, (used.get(material.name) ?? 0) + 1);
    }
    for (const name of [...ROW.colorwayMaterials, ...ROW.hide, ...ROW.cutout.mats])
        assert.ok(used.get(name) > 0, `no mesh uses material "${name}"`);
    for (const mesh of meshes(scene)) {
        const material = [mesh.material].flat()[0];
        assert.ok(!(material.transmission > 0), `${mesh.name} is transmissive`);
    }
});

test('hiding the camera hardware hides the island and cuts only the island out of the bezel', async () => {
    const scene = await loadModel();
    const all = meshes(scene);
    const hidden = all.filter((mesh) => ROW.hide.includes(mesh.material.name));
    assert.ok(hidden.length >= ROW.hide.length);

    const cut = all.filter((mesh) => ROW.cutout.mats.includes(mesh.material.name) && !hidden.includes(mesh));
    assert.ok(cut.length > 0);
    let removed = 0;
    for (const mesh of cut) {
        assert.ok(mesh.geometry.getIndex(), `${mesh.name} has no index`);
        const hits = trianglesInCutout(mesh, ROW.cutout);
        removed += hits.length;
        const total = mesh.geometry.getIndex().count / 3;
        assert.ok(hits.length < total, `the cutout takes all of ${mesh.name}`);
    }
    assert.ok(removed > 0, 'the cutout box catches no triangle');

    // What is left in the box region when the hardware is hidden: nothing in front of the screen.
    const island = new THREE.Box3();
    for (const mesh of hidden)
        island.union(new THREE.Box3().setFromBufferAttribute(mesh.geometry.getAttribute('position')));
    for (const mesh of cut) {
        const kept = new Set(trianglesInCutout(mesh, ROW.cutout));
        const pos = mesh.geometry.getAttribute('position');
        const index = mesh.geometry.getIndex().array;
        for (let t = 0; t < index.length / 3; ++t) {
            if (kept.has(t))
                continue;
            const centroid = new THREE.Vector3();
            for (let k = 0; k < 3; ++k)
                centroid.add(new THREE.Vector3().fromBufferAttribute(pos, index[3 * t + k]).divideScalar(3));
            assert.ok(!island.containsPoint(centroid.setY(island.min.y)), `triangle ${t} of ${mesh.name} stays over the island`);
        }
    }
});
