// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// Renders the pictures of the turning Earth and the application icons.
//
//   res/globe/globe130.bmp ... globe147.bmp   18 frames, 50x50, 8 bpp with a
//                                            256-entry colour table
//   res/icons/icon128-<size>.png             the application icon (a globe)
//   res/icons/icon129-<size>.png             the document icon (a page with a globe)
//   res/icons/skelvor.svg                    the application icon, scalable
//
// Land comes from Natural Earth's 1:110m coastlines (public domain) as packed
// by the world-atlas package. Everything is computed from fixed numbers and a
// fixed seed, so every run writes the same bytes.
//
// The game treats exactly white pixels of a frame as free space and every
// other colour as an obstacle, so a frame has exactly white outside the disc
// and on a few cloud pixels, and no other colour in it comes close to white.

import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { deflateSync } from 'node:zlib';

import { geoEquirectangular, geoOrthographic, geoPath } from 'd3-geo';
import { feature } from 'topojson-client';

const toolsDir = dirname(fileURLToPath(import.meta.url));
const repoDir = join(toolsDir, '..');
const globeDir = join(repoDir, 'res', 'globe');
const iconDir = join(repoDir, 'res', 'icons');

const FRAME_COUNT = 18;
const FRAME_STEP_DEG = 20;
const FRAME_SIZE = 50;
const FIRST_RESOURCE = 130;
const DISC_RADIUS = 24; // diameter 48, centred in the 50x50 square
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256];

// The globe faces this point in frame 0; later frames turn eastward, so the
// longitude in the middle of the picture falls by FRAME_STEP_DEG per frame
// and the continents move from left to right.
const START_LON = 20;
const VIEW_LAT = 12;
const ICON_LON = 12;
const ICON_LAT = 24;

const DEG = Math.PI / 180;

// ---------------------------------------------------------------------------
// Land mask

// Land as an equirectangular raster: rasterising the projected outlines once is
// far quicker than a spherical point-in-polygon test for every sample.
const MASK_W = 4096;
const MASK_H = 2048;

function buildLandMask() {
    const atlas = join(toolsDir, 'node_modules', 'world-atlas', 'land-110m.json');
    const topo = JSON.parse(readFileSync(atlas, 'utf8'));
    const land = feature(topo, topo.objects.land);
    // The projection cuts the outlines at the antimeridian and closes the
    // polar ring of Antarctica, so a plain even-odd fill is right afterwards.
    const projection = geoEquirectangular()
        .scale(MASK_W / (2 * Math.PI))
        .translate([MASK_W / 2, MASK_H / 2])
        .precision(0.1);
    const rings = [];
    let ring = null;
    const sink = {
        moveTo(x, y) {
            ring = [[x, y]];
            rings.push(ring);
        },
        lineTo(x, y) {
            ring.push([x, y]);
        },
        closePath() {},
        arc() {},
    };
    geoPath(projection, sink)(land);

    const mask = new Uint8Array(MASK_W * MASK_H);
    for (let row = 0; row < MASK_H; ++row) {
        const y = row + 0.5;
        const xs = [];
        for (const r of rings) {
            for (let i = 0; i < r.length; ++i) {
                const [x1, y1] = r[i];
                const [x2, y2] = r[(i + 1) % r.length];
                if (y1 <= y !== y2 <= y) xs.push(x1 + ((y - y1) / (y2 - y1)) * (x2 - x1));
            }
        }
        xs.sort((a, b) => a - b);
        for (let k = 0; k + 1 < xs.length; k += 2) {
            const from = Math.max(0, Math.ceil(xs[k] - 0.5));
            const to = Math.min(MASK_W - 1, Math.floor(xs[k + 1] - 0.5));
            mask.fill(1, row * MASK_W + from, row * MASK_W + to + 1);
        }
    }
    return { land, mask };
}

const { land: landFeature, mask: landMask } = buildLandMask();

function isLand(lon, lat) {
    let u = (lon + 180) / 360;
    u -= Math.floor(u);
    const col = Math.min(MASK_W - 1, Math.floor(u * MASK_W));
    const row = Math.min(MASK_H - 1, Math.max(0, Math.floor(((90 - lat) / 180) * MASK_H)));
    return landMask[row * MASK_W + col] === 1;
}

// ---------------------------------------------------------------------------
// Deterministic noise and clouds

function mulberry32(seed) {
    let a = seed >>> 0;
    return () => {
        a = (a + 0x6d2b79f5) >>> 0;
        let t = a;
        t = Math.imul(t ^ (t >>> 15), t | 1);
        t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
        return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
}

function hash2(ix, iy) {
    let h = Math.imul(ix, 374761393) + Math.imul(iy, 668265263);
    h = Math.imul(h ^ (h >>> 13), 1274126177);
    return ((h ^ (h >>> 16)) >>> 0) / 4294967296;
}

// Smooth value noise over longitude and latitude, wrapping round the globe.
function valueNoise(lon, lat, cellDeg) {
    const period = Math.round(360 / cellDeg);
    const u = (lon + 180) / cellDeg;
    const v = (lat + 90) / cellDeg;
    const iu = Math.floor(u);
    const iv = Math.floor(v);
    const fu = u - iu;
    const fv = v - iv;
    const su = fu * fu * (3 - 2 * fu);
    const sv = fv * fv * (3 - 2 * fv);
    const at = (a, b) => hash2((((a % period) + period) % period) + 1, b + 1);
    const top = at(iu, iv) * (1 - su) + at(iu + 1, iv) * su;
    const bottom = at(iu, iv + 1) * (1 - su) + at(iu + 1, iv + 1) * su;
    return top * (1 - sv) + bottom * sv;
}

function unitVector(lon, lat) {
    const cl = Math.cos(lat * DEG);
    return [cl * Math.cos(lon * DEG), cl * Math.sin(lon * DEG), Math.sin(lat * DEG)];
}

// Clouds sit on the globe and turn with it: each is a short chain of small
// round puffs, strung out roughly east-west as weather bands are.
function makeClouds(seed) {
    const random = mulberry32(seed);
    const puffs = [];
    for (let c = 0; c < 12; ++c) {
        const lon = random() * 360 - 180;
        const lat = (random() * 2 - 1) * 55;
        const count = 2 + Math.floor(random() * 3);
        const heading = (random() - 0.5) * 50;
        for (let p = 0; p < count; ++p) {
            const step = p * 3.2;
            const plon = lon + (step * Math.cos(heading * DEG)) / Math.max(0.3, Math.cos(lat * DEG));
            const plat = lat + step * Math.sin(heading * DEG);
            const radius = 1.8 + random() * 1.6;
            puffs.push({ v: unitVector(plon, plat), cosR: Math.cos(radius * DEG) });
        }
    }
    return puffs;
}

const clouds = makeClouds(0x5ce1f0);

function isCloud(v) {
    for (const p of clouds) {
        if (v[0] * p.v[0] + v[1] * p.v[1] + v[2] * p.v[2] > p.cosR) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Surface and shading

const Material = { Ocean: 0, Green: 1, Brown: 2, Ice: 3 };

// Base colours at full light; none of them comes near white.
const MATERIAL_RGB = [
    [40, 105, 215], // ocean
    [62, 158, 58], // forest and grassland
    [178, 138, 76], // desert and steppe
    [196, 208, 222], // ice
];

function landMaterial(lon, lat) {
    const absLat = Math.abs(lat);
    if (lat < -62) return Material.Ice;
    // Greenland
    if (lat > 60 && lon > -74 && lon < -12) return Material.Ice;
    if (absLat > 78) return Material.Ice;
    const dryBelt = Math.exp(-(((absLat - 24) / 11) ** 2));
    const dryness = dryBelt + 0.55 * (valueNoise(lon, lat, 18) - 0.5) + 0.25 * (valueNoise(lon, lat, 6) - 0.5);
    if (dryness > 0.55) return Material.Brown;
    if (absLat > 62 && valueNoise(lon, lat, 9) > 0.55) return Material.Brown;
    return Material.Green;
}

function material(lon, lat) {
    return isLand(lon, lat) ? landMaterial(lon, lat) : Material.Ocean;
}

// Light from the upper left and somewhat from the front.
const LIGHT = (() => {
    const l = [-0.62, 0.62, 0.48];
    const n = Math.hypot(...l);
    return l.map((c) => c / n);
})();

// Brightness of the sphere at the view-space normal (x right, y up, z towards
// the viewer): diffuse light with an ambient floor, darkened towards the limb.
function brightness(x, y, z) {
    const diffuse = Math.max(0, x * LIGHT[0] + y * LIGHT[1] + z * LIGHT[2]);
    const limb = 0.55 + 0.45 * Math.sqrt(z);
    return Math.min(1, (0.3 + 0.8 * diffuse) * limb);
}

// Inverse orthographic projection: the point of the unit disc (x right, y up)
// to longitude and latitude on a globe that faces (lon0, lat0).
function inverseOrthographic(x, y, lon0, lat0) {
    const rho = Math.hypot(x, y);
    if (rho === 0) return [lon0, lat0];
    const c = Math.asin(Math.min(1, rho));
    const sinC = Math.sin(c);
    const cosC = Math.cos(c);
    const sinP = Math.sin(lat0 * DEG);
    const cosP = Math.cos(lat0 * DEG);
    const lat = Math.asin(cosC * sinP + (y * sinC * cosP) / rho) / DEG;
    const lon = lon0 + Math.atan2(x * sinC, rho * cosC * cosP - y * sinC * sinP) / DEG;
    return [((((lon + 180) % 360) + 360) % 360) - 180, lat];
}

// ---------------------------------------------------------------------------
// Globe frames (8-bit BMP)

const SHADES = 60;
const WHITE_INDEX = 255;

// Entries 0..239: SHADES levels of each material, darkest first; 255: white;
// the rest black and unused.
function buildPalette() {
    const palette = [];
    for (let m = 0; m < MATERIAL_RGB.length; ++m) {
        for (let s = 0; s < SHADES; ++s) {
            const f = (s + 0.5) / SHADES;
            palette.push(MATERIAL_RGB[m].map((c) => Math.round(c * (0.18 + 0.92 * f))).map((c) => Math.min(232, c)));
        }
    }
    while (palette.length < 256) palette.push([0, 0, 0]);
    palette[WHITE_INDEX] = [255, 255, 255];
    return palette;
}

const palette = buildPalette();

function shadeIndex(mat, light) {
    return mat * SHADES + Math.min(SHADES - 1, Math.floor(light * SHADES));
}

function renderFrame(frame) {
    const lon0 = START_LON - FRAME_STEP_DEG * frame;
    const centre = FRAME_SIZE / 2;
    const pixels = new Uint8Array(FRAME_SIZE * FRAME_SIZE).fill(WHITE_INDEX);
    const sub = 4; // samples per axis for the land/ocean vote
    for (let row = 0; row < FRAME_SIZE; ++row) {
        for (let col = 0; col < FRAME_SIZE; ++col) {
            const x = (col + 0.5 - centre) / DISC_RADIUS;
            const y = (centre - row - 0.5) / DISC_RADIUS;
            const r2 = x * x + y * y;
            if (r2 > 1) continue;
            const z = Math.sqrt(1 - r2);
            const [lon, lat] = inverseOrthographic(x, y, lon0, VIEW_LAT);
            // Clouds stay off the outermost ring so that the outline of the
            // disc is unbroken.
            if (r2 < 0.86 && isCloud(unitVector(lon, lat))) continue;
            const votes = [0, 0, 0, 0];
            for (let sy = 0; sy < sub; ++sy) {
                for (let sx = 0; sx < sub; ++sx) {
                    const px = (col + (sx + 0.5) / sub - centre) / DISC_RADIUS;
                    const py = (centre - row - (sy + 0.5) / sub) / DISC_RADIUS;
                    if (px * px + py * py > 1) continue;
                    const [slon, slat] = inverseOrthographic(px, py, lon0, VIEW_LAT);
                    ++votes[material(slon, slat)];
                }
            }
            let mat = Material.Ocean;
            for (let m = 1; m < votes.length; ++m) if (votes[m] > votes[mat]) mat = m;
            pixels[row * FRAME_SIZE + col] = shadeIndex(mat, brightness(x, y, z));
        }
    }
    return pixels;
}

// Windows BMP: file header, BITMAPINFOHEADER, 256 RGBQUADs, bottom-up rows
// padded to 4 bytes.
function encodeBmp8(width, height, pixels, colours) {
    const stride = (width + 3) & ~3;
    const imageSize = stride * height;
    const offBits = 14 + 40 + 256 * 4;
    const buf = Buffer.alloc(offBits + imageSize);
    buf.write('BM', 0, 'ascii');
    buf.writeUInt32LE(buf.length, 2);
    buf.writeUInt32LE(offBits, 10);
    buf.writeUInt32LE(40, 14); // biSize
    buf.writeInt32LE(width, 18);
    buf.writeInt32LE(height, 22); // positive: bottom-up
    buf.writeUInt16LE(1, 26); // biPlanes
    buf.writeUInt16LE(8, 28); // biBitCount
    buf.writeUInt32LE(0, 30); // BI_RGB
    buf.writeUInt32LE(imageSize, 34);
    buf.writeInt32LE(2835, 38); // 72 dpi
    buf.writeInt32LE(2835, 42);
    buf.writeUInt32LE(256, 46); // biClrUsed
    buf.writeUInt32LE(0, 50); // biClrImportant: all
    for (let i = 0; i < 256; ++i) {
        const [r, g, b] = colours[i];
        buf.writeUInt8(b, 54 + i * 4);
        buf.writeUInt8(g, 55 + i * 4);
        buf.writeUInt8(r, 56 + i * 4);
    }
    for (let row = 0; row < height; ++row) {
        const dst = offBits + (height - 1 - row) * stride;
        for (let col = 0; col < width; ++col) buf[dst + col] = pixels[row * width + col];
    }
    return buf;
}

// ---------------------------------------------------------------------------
// Icons (antialiased RGBA PNG)

const toLinear = (c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};
const toSrgb = (l) => {
    const s = l <= 0.0031308 ? l * 12.92 : 1.055 * l ** (1 / 2.4) - 0.055;
    return Math.max(0, Math.min(255, Math.round(s * 255)));
};

// One layer over another, both [r, g, b, a] with linear colour, not premultiplied.
function over(top, bottom) {
    const a = top[3] + bottom[3] * (1 - top[3]);
    if (a === 0) return [0, 0, 0, 0];
    const mix = (i) => (top[i] * top[3] + bottom[i] * bottom[3] * (1 - top[3])) / a;
    return [mix(0), mix(1), mix(2), a];
}

const linearRgb = (rgb, alpha = 1) => [toLinear(rgb[0]), toLinear(rgb[1]), toLinear(rgb[2]), alpha];

// The globe of the icons at a point of the unit disc, or null outside it. It
// has no clouds: at icon sizes they read as blotches. The rim gets a dark blue outline so that the disc holds on light and dark
// backgrounds alike.
function iconGlobeSample(x, y, rimWidth) {
    const r2 = x * x + y * y;
    if (r2 > 1) return null;
    const z = Math.sqrt(1 - r2);
    const [lon, lat] = inverseOrthographic(x, y, ICON_LON, ICON_LAT);
    const light = brightness(x, y, z);
    const base = MATERIAL_RGB[material(lon, lat)];
    let colour = linearRgb(base.map((c) => Math.min(255, c * (0.18 + 0.92 * light))));
    // A faint highlight towards the light.
    const highlight = Math.max(0, x * LIGHT[0] + y * LIGHT[1] + z * LIGHT[2]) ** 24;
    colour = over(linearRgb([255, 255, 255], 0.35 * highlight), colour);
    if (Math.sqrt(r2) > 1 - rimWidth) colour = over(linearRgb([16, 38, 92], 0.9), colour);
    return colour;
}

// Supersamples `shade(u, v)` (u, v in 0..1 across the icon, v downwards) into
// an RGBA image of size x size.
function renderIcon(size, shade) {
    const sub = size <= 32 ? 8 : size <= 64 ? 6 : 4;
    const rgba = Buffer.alloc(size * size * 4);
    for (let row = 0; row < size; ++row) {
        for (let col = 0; col < size; ++col) {
            let r = 0;
            let g = 0;
            let b = 0;
            let a = 0;
            for (let sy = 0; sy < sub; ++sy) {
                for (let sx = 0; sx < sub; ++sx) {
                    const s = shade((col + (sx + 0.5) / sub) / size, (row + (sy + 0.5) / sub) / size, size);
                    if (!s || s[3] === 0) continue;
                    r += s[0] * s[3];
                    g += s[1] * s[3];
                    b += s[2] * s[3];
                    a += s[3];
                }
            }
            const o = (row * size + col) * 4;
            if (a > 0) {
                rgba[o] = toSrgb(r / a);
                rgba[o + 1] = toSrgb(g / a);
                rgba[o + 2] = toSrgb(b / a);
                rgba[o + 3] = Math.round((a / (sub * sub)) * 255);
            }
        }
    }
    return rgba;
}

function appIconShade(u, v, size) {
    const margin = size <= 16 ? 0.5 / 16 : 1 / 32;
    const radius = 0.5 - margin;
    const rim = Math.max(1 / size, 0.02) / radius;
    return iconGlobeSample((u - 0.5) / radius, (0.5 - v) / radius, rim);
}

function distanceToSegment(px, py, ax, ay, bx, by) {
    const dx = bx - ax;
    const dy = by - ay;
    const t = Math.max(0, Math.min(1, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)));
    return Math.hypot(px - ax - t * dx, py - ay - t * dy);
}

function insidePolygon(px, py, points) {
    let inside = false;
    for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
        const [xi, yi] = points[i];
        const [xj, yj] = points[j];
        if (yi > py !== yj > py && px < ((xj - xi) * (py - yi)) / (yj - yi) + xi) inside = !inside;
    }
    return inside;
}

function distanceToOutline(px, py, points) {
    let d = Infinity;
    for (let i = 0, j = points.length - 1; i < points.length; j = i++) {
        d = Math.min(d, distanceToSegment(px, py, points[j][0], points[j][1], points[i][0], points[i][1]));
    }
    return d;
}

// A page with a folded corner, a few lines of writing and a globe in front of
// its lower right corner.
function docIconShade(u, v, size) {
    const left = 0.14;
    const right = 0.8;
    const top = 0.04;
    const bottom = 0.92;
    const fold = 0.2;
    const page = [
        [left, top],
        [right - fold, top],
        [right, top + fold],
        [right, bottom],
        [left, bottom],
    ];
    const flap = [
        [right - fold, top],
        [right - fold, top + fold],
        [right, top + fold],
    ];
    const line = Math.max(1 / size, 1 / 40);
    let colour = [0, 0, 0, 0];
    if (insidePolygon(u, v, page)) colour = linearRgb([250, 250, 246]);
    if (insidePolygon(u, v, flap)) colour = linearRgb([214, 218, 226]);
    if (size >= 24 && u > left + 0.09 && u < right - 0.1 && v > 0.36 && v < 0.6) {
        const pitch = size >= 48 ? 0.075 : 0.11;
        const phase = (v - 0.36) % pitch;
        const lineEnd = right - 0.1 - (Math.floor((v - 0.36) / pitch) % 2) * 0.12;
        if (phase < Math.max(1 / size, 0.03) && u < lineEnd) colour = linearRgb([150, 156, 170]);
    }
    if (u > left + 0.09 && u < right - fold - 0.04 && v > 0.13 && v < 0.13 + Math.max(1.5 / size, 0.06)) {
        colour = linearRgb([120, 126, 140]);
    }
    const edge = Math.min(distanceToOutline(u, v, page), distanceToOutline(u, v, flap));
    if (edge < line / 2 && (insidePolygon(u, v, page) || edge < line / 2)) colour = linearRgb([96, 100, 112]);

    const gx = 0.66;
    const gy = 0.7;
    const gr = 0.3;
    const rim = Math.max(1 / size, 0.02) / gr;
    const globe = iconGlobeSample((u - gx) / gr, (gy - v) / gr, rim);
    // A thin halo of transparency keeps the globe apart from the page's edge.
    const dist = Math.hypot(u - gx, v - gy);
    if (globe) return over(globe, colour);
    if (dist < gr + Math.max(1 / size, 0.025) && colour[3] > 0) return [0, 0, 0, 0];
    return colour;
}

const crcTable = (() => {
    const table = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
        let c = n;
        for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        table[n] = c >>> 0;
    }
    return table;
})();

function crc32(buf) {
    let c = 0xffffffff;
    for (const byte of buf) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const crc = Buffer.alloc(4);
    crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, crc]);
}

function encodePng(width, height, rgba) {
    const ihdr = Buffer.alloc(13);
    ihdr.writeUInt32BE(width, 0);
    ihdr.writeUInt32BE(height, 4);
    ihdr[8] = 8; // bit depth
    ihdr[9] = 6; // RGBA
    const raw = Buffer.alloc((width * 4 + 1) * height);
    for (let row = 0; row < height; ++row) {
        raw[row * (width * 4 + 1)] = 0; // no filter
        rgba.copy(raw, row * (width * 4 + 1) + 1, row * width * 4, (row + 1) * width * 4);
    }
    return Buffer.concat([
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
        pngChunk('IHDR', ihdr),
        pngChunk('IDAT', deflateSync(raw, { level: 9 })),
        pngChunk('IEND', Buffer.alloc(0)),
    ]);
}

// ---------------------------------------------------------------------------
// Scalable icon

// The land of one material as the PNG icons colour it: runs of cells of BAND_DEG degrees
// along each parallel, whose middle is of that material and which touch land. The land's own
// outline clips them, so the coasts stay exact.
const BAND_DEG = 1.5;

function materialBands(kind) {
    const touchesLand = (lon, lat) =>
        isLand(lon, lat) ||
        isLand(lon - BAND_DEG / 2, lat - BAND_DEG / 2) ||
        isLand(lon + BAND_DEG / 2, lat - BAND_DEG / 2) ||
        isLand(lon - BAND_DEG / 2, lat + BAND_DEG / 2) ||
        isLand(lon + BAND_DEG / 2, lat + BAND_DEG / 2);
    const polygons = [];
    // A run from west to east between two parallels, clockwise as d3 wants an outer ring,
    // with a point every degree so that the parallels project as curves.
    const band = (west, east, south, north) => {
        const ring = [];
        for (let lon = west; lon < east; lon = Math.min(east, lon + 1)) ring.push([lon, north]);
        ring.push([east, north]);
        for (let lon = east; lon > west; lon = Math.max(west, lon - 1)) ring.push([lon, south]);
        ring.push([west, south], [west, north]);
        return [ring];
    };
    for (let south = -90; south < 90; south += BAND_DEG) {
        const north = Math.min(90, south + BAND_DEG);
        let start = null;
        for (let west = -180; west <= 180; west += BAND_DEG) {
            const lon = west + BAND_DEG / 2;
            const lat = (south + north) / 2;
            const inside = west < 180 && landMaterial(lon, lat) === kind && touchesLand(lon, lat);
            if (inside && start === null) start = west;
            if (!inside && start !== null) {
                polygons.push(band(start, Math.min(180, west), south, north));
                start = null;
            }
        }
    }
    return { type: 'MultiPolygon', coordinates: polygons };
}

function hex(kind) {
    return '#' + MATERIAL_RGB[kind].map((c) => c.toString(16).padStart(2, '0')).join('');
}

function renderSvg() {
    const size = 256;
    const r = 120;
    const projection = geoOrthographic()
        .scale(r)
        .translate([size / 2, size / 2])
        .rotate([-ICON_LON, -ICON_LAT])
        .clipAngle(90)
        .precision(0.2);
    const path = geoPath(projection).digits(1);
    const landPath = path(landFeature);
    const [green, tan, ice] = [Material.Green, Material.Brown, Material.Ice].map(hex);
    const dryPath = path(materialBands(Material.Brown));
    const icePath = path(materialBands(Material.Ice));
    return `<svg xmlns="http://www.w3.org/2000/svg" width="${size}" height="${size}" viewBox="0 0 ${size} ${size}">
  <defs>
    <radialGradient id="ocean" cx="0.38" cy="0.34" r="0.7">
      <stop offset="0" stop-color="#4f8ff0"/>
      <stop offset="0.65" stop-color="#2963c8"/>
      <stop offset="1" stop-color="#123a86"/>
    </radialGradient>
    <radialGradient id="shade" cx="0.36" cy="0.32" r="0.72">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.25"/>
      <stop offset="0.5" stop-color="#000000" stop-opacity="0"/>
      <stop offset="1" stop-color="#000000" stop-opacity="0.45"/>
    </radialGradient>
  </defs>
  <circle cx="128" cy="128" r="${r}" fill="url(#ocean)"/>
  <clipPath id="land"><path d="${landPath}"/></clipPath>
  <path d="${landPath}" fill="${green}"/>
  <g clip-path="url(#land)">
    <path d="${dryPath}" fill="${tan}"/>
    <path d="${icePath}" fill="${ice}"/>
  </g>
  <circle cx="128" cy="128" r="${r}" fill="url(#shade)"/>
  <circle cx="128" cy="128" r="${r - 2.5}" fill="none" stroke="#10265c" stroke-width="5"/>
</svg>
`;
}

// ---------------------------------------------------------------------------

function main() {
    mkdirSync(globeDir, { recursive: true });
    mkdirSync(iconDir, { recursive: true });
    for (let i = 0; i < FRAME_COUNT; ++i) {
        const file = join(globeDir, `globe${FIRST_RESOURCE + i}.bmp`);
        writeFileSync(file, encodeBmp8(FRAME_SIZE, FRAME_SIZE, renderFrame(i), palette));
    }
    for (const size of ICON_SIZES) {
        writeFileSync(join(iconDir, `icon128-${size}.png`), encodePng(size, size, renderIcon(size, appIconShade)));
        writeFileSync(join(iconDir, `icon129-${size}.png`), encodePng(size, size, renderIcon(size, docIconShade)));
    }
    writeFileSync(join(iconDir, 'skelvor.svg'), renderSvg());
    console.log(`wrote ${FRAME_COUNT} frames to ${globeDir} and ${ICON_SIZES.length * 2} icons and an SVG to ${iconDir}`);
}

main();
