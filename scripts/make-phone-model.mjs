#!/usr/bin/env node
// Builds the phone device model "iPhone17ProMax-optimized.glb" that the device-frame catalogue names
// (src/model/FrameCatalog.cpp, entry "iphone-17-pro-max") and writes it to resources/.
//
//   node scripts/make-phone-model.mjs [output.glb]
//
// The model is our own, built from simple parametric shapes. What the preview page relies on:
// - model space: the screen faces -Y, the top of the phone is at -Z, the back camera sits on +Y; the
//   catalogue's upright rotation (a quarter turn about x, after the page's half turn about z) stands it
//   up facing the camera;
// - the bounding box is centred on the origin and measures exactly the catalogue's size;
// - the screen is the mesh "Display": flat, in the x-z plane, its width over height the catalogue's
//   screen aspect; u runs from +x to -x and v from -z to +z, so an image (no vertical flip) is upright;
// - material names: "17ProMax_color" (body), "17ProMax_color2" (frame band, buttons), "17ProMax_2222"
//   (back glass) take the colourways; "17ProMax_2112" and "17ProMax_Lens2" are the island hardware that is
//   hidden; "17ProMax_Black2" holds the front bezel and the island mask, whose triangles lie inside the
//   catalogue's cutout box while the bezel's do not.
// Output is deterministic: same three.js, same bytes.

import { writeFileSync, renameSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

import * as THREE from 'three';
import { GLTFExporter } from 'three/examples/jsm/exporters/GLTFExporter.js';
import { mergeGeometries } from 'three/examples/jsm/utils/BufferGeometryUtils.js';

// From the catalogue row "iphone-17-pro-max" (src/model/FrameCatalog.cpp; the island below must stay inside
// its cutout box x -0.017..0.017, z -0.074..-0.0625, y <= 0.005).
export const CATALOG = {
    assetFilename: 'iPhone17ProMax-optimized.glb',
    rawSize: [0.079115, 0.013487, 0.163081],
    screenAspect: 1320 / 2868,
};

// ---- dimensions (metres, model space) -------------------------------------------------------------
const [SIZE_X, SIZE_Y, SIZE_Z] = CATALOG.rawSize;
const BUTTON_PROUD = 0.0004;                  // buttons stand out of the side band by this much
const BODY_W = SIZE_X - 2 * BUTTON_PROUD;     // body width without the buttons
const BODY_H = SIZE_Z;
const BODY_R = 0.0124;                        // corner radius of the outline
const FRONT_Y = -SIZE_Y / 2;                  // front glass plane
const BACK_Y = FRONT_Y + 0.00875;             // back plane of the body
const TOP_Y = SIZE_Y / 2;                     // top of the camera lens rings
const EDGE_FRONT = 0.0012;                    // rounding of the band towards the front
const EDGE_BACK = 0.0015;                     // rounding of the band towards the back

const DISPLAY_H = 0.155;
const DISPLAY_W = DISPLAY_H * CATALOG.screenAspect;
const DISPLAY_R = 0.0086;
const DISPLAY_Y = FRONT_Y + 0.00012;          // just behind the glass plane, so the island can sit in front
const BEZEL_OVERLAP = 0.0001;                 // bezel opening slightly smaller than the display: no gap

const ISLAND_Z = -0.0700;
const ISLAND_W = 0.0204;
const ISLAND_H = 0.0064;

const PLATEAU_TOP = BACK_Y + 0.0017;
const PLATEAU_INSET = EDGE_BACK + 0.001;
const PLATEAU_BOTTOM_Z = -BODY_H / 2 + 0.047;

const LENS_R = 0.0075;
const LENS_INNER_R = 0.0058;
const LENS_GLASS_Y = TOP_Y - 0.0005;
const LENSES = [[-0.0265, -0.0690], [-0.0265, -0.0520], [-0.0120, -0.0605]];

const CORNER_SEGMENTS = 10;
const ROUND_SEGMENTS = 5;
const CIRCLE_SEGMENTS = 48;

// ---- outlines --------------------------------------------------------------------------------------

// Rounded rectangle centred on (ca, cb), counter-clockwise in the (a, b) plane, (segments + 1) points a corner.
function roundedRect(w, h, r, ca = 0, cb = 0, segments = CORNER_SEGMENTS) {
    const points = [];
    const corners = [[1, 1], [-1, 1], [-1, -1], [1, -1]];
    corners.forEach(([sa, sb], k) => {
        const centreA = ca + sa * (w / 2 - r);
        const centreB = cb + sb * (h / 2 - r);
        for (let i = 0; i <= segments; ++i) {
            const angle = (k + i / segments) * Math.PI / 2;
            points.push([centreA + r * Math.cos(angle), centreB + r * Math.sin(angle)]);
        }
    });
    return points;
}

function circle(radius, ca, cb, segments = CIRCLE_SEGMENTS) {
    const points = [];
    for (let i = 0; i < segments; ++i) {
        const angle = (i / segments) * 2 * Math.PI;
        points.push([ca + radius * Math.cos(angle), cb + radius * Math.sin(angle)]);
    }
    return points;
}

// ---- surfaces --------------------------------------------------------------------------------------

function makeGeometry(positions, indices, uvs) {
    const geometry = new THREE.BufferGeometry();
    geometry.setAttribute('position', new THREE.Float32BufferAttribute(positions, 3));
    if (uvs)
        geometry.setAttribute('uv', new THREE.Float32BufferAttribute(uvs, 2));
    geometry.setIndex(indices);
    return geometry;
}

// Turns every triangle around when the surface as a whole faces against `outward` (point -> direction),
// judged over the triangles listed in `judged` (all when absent). Then gives it smooth normals.
function orient(geometry, outward, judged) {
    const pos = geometry.getAttribute('position');
    const index = geometry.getIndex().array;
    const a = new THREE.Vector3(), b = new THREE.Vector3(), c = new THREE.Vector3();
    const ab = new THREE.Vector3(), ac = new THREE.Vector3(), centroid = new THREE.Vector3();
    let sum = 0;
    const count = judged ?? index.length / 3;
    for (let t = 0; t < count; ++t) {
        a.fromBufferAttribute(pos, index[3 * t]);
        b.fromBufferAttribute(pos, index[3 * t + 1]);
        c.fromBufferAttribute(pos, index[3 * t + 2]);
        ab.subVectors(b, a);
        ac.subVectors(c, a);
        centroid.copy(a).add(b).add(c).divideScalar(3);
        sum += ab.cross(ac).dot(outward(centroid));
    }
    if (sum < 0) {
        const flipped = Array.from(index);
        for (let t = 0; t < flipped.length; t += 3)
            [flipped[t + 1], flipped[t + 2]] = [flipped[t + 2], flipped[t + 1]];
        geometry.setIndex(flipped);
    }
    geometry.computeVertexNormals();
    return geometry;
}

// Sweeps a profile of (inset, height) pairs around an outline: loopAt(inset) gives the outline's points
// in the (a, b) plane, place(a, b, height) puts them in model space. The first profile segment must face
// away from (ca, cb).
function sweep(loopAt, profile, place, ca, cb) {
    const positions = [];
    const indices = [];
    let ringSize = 0;
    for (const [inset, height] of profile) {
        const loop = loopAt(inset);
        ringSize = loop.length;
        for (const [pa, pb] of loop)
            positions.push(...place(pa, pb, height));
    }
    for (let step = 0; step + 1 < profile.length; ++step) {
        for (let i = 0; i < ringSize; ++i) {
            const j = (i + 1) % ringSize;
            const p0 = step * ringSize + i, p1 = step * ringSize + j;
            const q0 = p0 + ringSize, q1 = p1 + ringSize;
            indices.push(p0, p1, q1, p0, q1, q0);
        }
    }
    const centre = new THREE.Vector3(...place(ca, cb, 0));
    const axis = new THREE.Vector3(...place(ca, cb, 1)).sub(centre).normalize();
    return orient(makeGeometry(positions, indices), (point) => {
        const radial = point.clone().sub(centre);
        return radial.sub(axis.clone().multiplyScalar(radial.dot(axis)));
    }, 2 * ringSize);
}

// A flat convex outline, fanned from its centre, facing `normal`. uvOf(a, b) adds texture coordinates.
function cap(loop, height, place, normal, uvOf) {
    const ca = loop.reduce((s, p) => s + p[0], 0) / loop.length;
    const cb = loop.reduce((s, p) => s + p[1], 0) / loop.length;
    const points = [[ca, cb], ...loop];
    const positions = points.flatMap(([pa, pb]) => place(pa, pb, height));
    const uvs = uvOf ? points.flatMap(([pa, pb]) => uvOf(pa, pb)) : undefined;
    const indices = [];
    for (let i = 0; i < loop.length; ++i)
        indices.push(0, 1 + i, 1 + (i + 1) % loop.length);
    const direction = new THREE.Vector3(...normal);
    return orient(makeGeometry(positions, indices, uvs), () => direction);
}

// The flat band between two outlines of equal point count (outer and inner), facing `normal`.
function ring(outer, inner, height, place, normal) {
    const positions = [...outer, ...inner].flatMap(([pa, pb]) => place(pa, pb, height));
    const indices = [];
    const n = outer.length;
    for (let i = 0; i < n; ++i) {
        const j = (i + 1) % n;
        indices.push(i, j, n + j, i, n + j, n + i);
    }
    const direction = new THREE.Vector3(...normal);
    return orient(makeGeometry(positions, indices), () => direction);
}

const onBody = (a, b, h) => [a, h, b];          // a = x, b = z, height = y

// ---- parts -----------------------------------------------------------------------------------------

function bodyBand() {
    // Front rounding (glass edge) then back rounding, walking from the front plane to the back plane.
    const profile = [];
    for (let i = 0; i <= ROUND_SEGMENTS; ++i) {
        const phi = (i / ROUND_SEGMENTS) * Math.PI / 2;
        profile.push([EDGE_FRONT * (1 - Math.sin(phi)), FRONT_Y + EDGE_FRONT * (1 - Math.cos(phi))]);
    }
    for (let i = 0; i <= ROUND_SEGMENTS; ++i) {
        const phi = (i / ROUND_SEGMENTS) * Math.PI / 2;
        profile.push([EDGE_BACK * (1 - Math.cos(phi)), BACK_Y - EDGE_BACK + EDGE_BACK * Math.sin(phi)]);
    }
    return sweep((d) => roundedRect(BODY_W - 2 * d, BODY_H - 2 * d, BODY_R - d), profile, onBody, 0, 0);
}

function backPlate() {
    const loop = roundedRect(BODY_W - 2 * EDGE_BACK, BODY_H - 2 * EDGE_BACK, BODY_R - EDGE_BACK);
    return cap(loop, BACK_Y, onBody, [0, 1, 0]);
}

function backGlass() {
    const top = PLATEAU_BOTTOM_Z + 0.006;
    const bottom = BODY_H / 2 - 0.009;
    const loop = roundedRect(BODY_W - 2 * 0.0055, bottom - top, 0.0075, 0, (top + bottom) / 2);
    return cap(loop, BACK_Y + 0.00003, onBody, [0, 1, 0]);
}

function cameraPlateau() {
    const top = -BODY_H / 2 + PLATEAU_INSET;
    const w = BODY_W - 2 * PLATEAU_INSET;
    const h = PLATEAU_BOTTOM_Z - top;
    const cz = (top + PLATEAU_BOTTOM_Z) / 2;
    const r = BODY_R - PLATEAU_INSET;
    const edge = 0.0006;
    const profile = [[0, BACK_Y - 0.0002]];
    for (let i = 0; i <= ROUND_SEGMENTS; ++i) {
        const phi = (i / ROUND_SEGMENTS) * Math.PI / 2;
        profile.push([edge * (1 - Math.cos(phi)), PLATEAU_TOP - edge + edge * Math.sin(phi)]);
    }
    const side = sweep((d) => roundedRect(w - 2 * d, h - 2 * d, r - d, 0, cz), profile, onBody, 0, cz);
    const face = cap(roundedRect(w - 2 * edge, h - 2 * edge, r - edge, 0, cz), PLATEAU_TOP, onBody, [0, 1, 0]);
    return [side, face];
}

function lensRing(ca, cb) {
    const edge = 0.0004;
    const profile = [[0, PLATEAU_TOP - 0.0002]];
    for (let i = 0; i <= 3; ++i) {
        const phi = (i / 3) * Math.PI / 2;
        profile.push([edge * (1 - Math.cos(phi)), TOP_Y - edge + edge * Math.sin(phi)]);
    }
    profile.push([LENS_R - LENS_INNER_R, TOP_Y], [LENS_R - LENS_INNER_R, LENS_GLASS_Y]);
    return sweep((d) => circle(LENS_R - d, ca, cb), profile, onBody, ca, cb);
}

function button(zFrom, zTo, side) {
    // Footprint in the (z, y) plane, pushed out along x on the given side (+1 or -1).
    const place = (a, b, h) => [side * h, b, a];
    const yc = (FRONT_Y + BACK_Y) / 2;
    const thickness = 0.003;
    const loopAt = (d) => roundedRect(zTo - zFrom - 2 * d, thickness - 2 * d, thickness / 2 * 0.98 - d,
        (zFrom + zTo) / 2, yc, 6);
    const outer = BODY_W / 2 + BUTTON_PROUD;
    const edge = 0.00015;
    const wall = sweep(loopAt, [[0, BODY_W / 2 - 0.0003], [0, outer - edge], [edge, outer]], place,
        (zFrom + zTo) / 2, yc);
    const face = cap(loopAt(edge), outer, place, [side, 0, 0]);
    return [wall, face];
}

function display() {
    const loop = roundedRect(DISPLAY_W, DISPLAY_H, DISPLAY_R);
    // u from +x to -x, v from -z (top) to +z (bottom)
    return cap(loop, DISPLAY_Y, onBody, [0, -1, 0], (a, b) => [0.5 - a / DISPLAY_W, 0.5 + b / DISPLAY_H]);
}

function bezel() {
    const outer = roundedRect(BODY_W - 2 * EDGE_FRONT, BODY_H - 2 * EDGE_FRONT, BODY_R - EDGE_FRONT);
    const inner = roundedRect(DISPLAY_W - 2 * BEZEL_OVERLAP, DISPLAY_H - 2 * BEZEL_OVERLAP, DISPLAY_R - BEZEL_OVERLAP);
    return ring(outer, inner, FRONT_Y, onBody, [0, -1, 0]);
}

function pill(w, h, depth) {
    return cap(roundedRect(w, h, h / 2 * 0.98, 0, ISLAND_Z, 8), FRONT_Y + depth, onBody, [0, -1, 0]);
}

// ---- materials -------------------------------------------------------------------------------------

function material(name, color, metalness, roughness) {
    const m = new THREE.MeshStandardMaterial({ color, metalness, roughness });
    m.name = name;
    return m;
}

const MATERIALS = {
    body: () => material('17ProMax_color', '#1c1c1e', 0.6, 0.45),
    band: () => material('17ProMax_color2', '#2a2a2e', 0.35, 0.55),
    backGlass: () => material('17ProMax_2222', '#232326', 0.1, 0.35),
    black: () => material('17ProMax_Black2', '#050506', 0, 0.5),
    island: () => material('17ProMax_2112', '#0b0b0c', 0.2, 0.2),
    frontLens: () => material('17ProMax_Lens2', '#0d1018', 0, 0.05),
    screen: () => material('17ProMax_Screen', '#000000', 0, 0.25),
    lensRing: () => material('17ProMax_Ring', '#1e1e21', 0.8, 0.3),
    lens: () => material('17ProMax_Lens', '#07080b', 0, 0.06),
    lensCore: () => material('17ProMax_LensCore', '#1b2233', 0.1, 0.1),
    flash: () => material('17ProMax_Flash', '#efe8d6', 0, 0.35),
};

function mesh(name, parts, makeMaterial) {
    const geometry = parts.length === 1 ? parts[0] : mergeGeometries(parts, false);
    const object = new THREE.Mesh(geometry, makeMaterial());
    object.name = name;
    return object;
}

export function buildPhoneScene() {
    const phone = new THREE.Group();
    phone.name = 'iPhone17ProMax';

    const buttons = [[-0.049, -0.041, 1], [-0.033, -0.020, 1], [-0.015, -0.002, 1], [-0.040, -0.020, -1],
        [0.010, 0.028, -1]];
    const lensTop = (ca, cb, r, h) => cap(circle(r, ca, cb), h, onBody, [0, 1, 0]);
    const frontCamera = cap(circle(0.0017, -0.0062, ISLAND_Z, 32), FRONT_Y + 0.00002, onBody, [0, -1, 0]);

    phone.add(
        mesh('Display', [display()], MATERIALS.screen),
        mesh('Body', [backPlate(), ...cameraPlateau()], MATERIALS.body),
        mesh('FrameBand', [bodyBand(), ...buttons.flatMap(([a, b, s]) => button(a, b, s))], MATERIALS.band),
        mesh('BackGlass', [backGlass()], MATERIALS.backGlass),
        mesh('FrontBezel', [bezel(), pill(ISLAND_W, ISLAND_H, 0.00008)], MATERIALS.black),
        mesh('IslandHousing', [pill(ISLAND_W - 0.0008, ISLAND_H - 0.0008, 0.00005)], MATERIALS.island),
        mesh('IslandCamera', [frontCamera], MATERIALS.frontLens),
        mesh('LensRings', LENSES.map(([a, b]) => lensRing(a, b)), MATERIALS.lensRing),
        mesh('LensGlass', [...LENSES.map(([a, b]) => lensTop(a, b, LENS_INNER_R, LENS_GLASS_Y)),
            lensTop(-0.0110, -0.0465, 0.0026, PLATEAU_TOP + 0.00003)], MATERIALS.lens),
        mesh('LensCore', LENSES.map(([a, b]) => lensTop(a, b, 0.003, LENS_GLASS_Y + 0.00003)), MATERIALS.lensCore),
        mesh('Flash', [lensTop(-0.0110, -0.0745, 0.0028, PLATEAU_TOP + 0.00003)], MATERIALS.flash),
    );

    const scene = new THREE.Scene();
    scene.add(phone);
    return scene;
}

// GLTFExporter reads its buffers through FileReader, which Node lacks.
class BlobReader {
    readAsArrayBuffer(blob) {
        blob.arrayBuffer().then((buffer) => {
            this.result = buffer;
            this.onloadend?.();
        });
    }
}

export async function buildPhoneModel() {
    if (typeof globalThis.FileReader === 'undefined')
        globalThis.FileReader = BlobReader;
    const exporter = new GLTFExporter();
    const glb = await exporter.parseAsync(buildPhoneScene(), { binary: true, onlyVisible: true });
    return new Uint8Array(glb);
}

async function main() {
    const here = dirname(fileURLToPath(import.meta.url));
    const target = resolve(process.argv[2] ?? join(here, '..', 'resources', CATALOG.assetFilename));
    const bytes = await buildPhoneModel();
    const temporary = `${target}.tmp-${process.pid}`;
    writeFileSync(temporary, bytes);
    renameSync(temporary, target);
    console.log(`${target}: ${bytes.length} bytes`);
}

if (process.argv[1] && import.meta.url === pathToFileURL(resolve(process.argv[1])).href)
    await main();
