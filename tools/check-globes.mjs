// SPDX-FileCopyrightText: 2026 The Skelvor developers
// SPDX-License-Identifier: MIT

// Checks the generated globe frames and icons: the file format the game loads,
// the white/colour rule of the frames, that the frames really turn eastward,
// that the icons are transparent outside their picture, and that the scalable icon has the
// PNG icons' land colours.
//
//   node check-globes.mjs        exits non-zero and names every fault it finds

import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

const repoDir = join(dirname(fileURLToPath(import.meta.url)), '..');
const FRAME_COUNT = 18;
const FIRST_RESOURCE = 130;
const SIZE = 50;
const DISC_RADIUS = 24;
const ICON_SIZES = [16, 24, 32, 48, 64, 128, 256];

const faults = [];
const fail = (what) => faults.push(what);

// ---------------------------------------------------------------------------
// Frames

function readBmp8(file) {
    const buf = readFileSync(file);
    const expect = (cond, what) => {
        if (!cond) throw new Error(`${file}: ${what}`);
    };
    expect(buf.toString('ascii', 0, 2) === 'BM', 'no BM signature');
    expect(buf.readUInt32LE(2) === buf.length, 'bfSize is not the file size');
    const offBits = buf.readUInt32LE(10);
    expect(buf.readUInt32LE(14) === 40, 'not a BITMAPINFOHEADER');
    const width = buf.readInt32LE(18);
    const height = buf.readInt32LE(22);
    expect(width === SIZE && height === SIZE, `size ${width}x${height}, want ${SIZE}x${SIZE} bottom-up`);
    expect(buf.readUInt16LE(26) === 1, 'biPlanes is not 1');
    expect(buf.readUInt16LE(28) === 8, 'biBitCount is not 8');
    expect(buf.readUInt32LE(30) === 0, 'compressed (want BI_RGB)');
    expect(buf.readUInt32LE(46) === 256, 'biClrUsed is not 256');
    expect(offBits === 14 + 40 + 256 * 4, 'pixel data does not follow the 256-entry colour table');
    const stride = (width + 3) & ~3;
    expect(buf.length === offBits + stride * height, 'pixel data size does not match padded rows');
    const palette = [];
    for (let i = 0; i < 256; ++i) {
        const o = 54 + i * 4;
        palette.push([buf[o + 2], buf[o + 1], buf[o]]);
    }
    // Top-down copy of the indices.
    const pixels = new Uint8Array(width * height);
    for (let row = 0; row < height; ++row) {
        const src = offBits + (height - 1 - row) * stride;
        for (let col = 0; col < width; ++col) pixels[row * width + col] = buf[src + col];
    }
    return { palette, pixels };
}

const isWhite = ([r, g, b]) => r === 255 && g === 255 && b === 255;
// Clearly a colour: far enough from white that nobody takes it for free space.
const isClearlyColoured = ([r, g, b]) => r + g + b <= 3 * 235;

const distanceFromCentre = (row, col) => Math.hypot(col + 0.5 - SIZE / 2, row + 0.5 - SIZE / 2);

// 1 for land (green or brown), 0 otherwise, judged from the colour.
const landClass = ([r, g, b]) => (g > b || r > b ? 1 : 0);

function checkFrame(name, { palette, pixels }) {
    let whiteInside = 0;
    let discPixels = 0;
    for (let row = 0; row < SIZE; ++row) {
        for (let col = 0; col < SIZE; ++col) {
            const colour = palette[pixels[row * SIZE + col]];
            const inside = distanceFromCentre(row, col) <= DISC_RADIUS;
            if (!inside && !isWhite(colour)) fail(`${name}: pixel (${col}, ${row}) outside the disc is not white`);
            if (inside) {
                ++discPixels;
                if (isWhite(colour)) ++whiteInside;
                else if (!isClearlyColoured(colour)) fail(`${name}: pixel (${col}, ${row}) is near-white ${colour}`);
            }
        }
    }
    for (const [col, row] of [
        [0, 0],
        [SIZE - 1, 0],
        [0, SIZE - 1],
        [SIZE - 1, SIZE - 1],
    ]) {
        if (!isWhite(palette[pixels[row * SIZE + col]])) fail(`${name}: corner (${col}, ${row}) is not white`);
    }
    if (discPixels < 0.7 * SIZE * SIZE) fail(`${name}: the disc fills only ${discPixels} pixels`);
    if (whiteInside > 0.05 * discPixels) fail(`${name}: ${whiteInside} white pixels inside the disc, want a few clouds`);
    return whiteInside;
}

// The horizontal shift, in pixels, that best carries the land of `a` onto
// that of `b` in the middle of the disc, where the turn is nearly a plain
// shift; null when no shift stands out (open ocean in the middle).
function bestShift(a, b) {
    const scores = [];
    for (let s = -12; s <= 12; ++s) {
        let match = 0;
        for (let row = 12; row < 38; ++row) {
            for (let col = 14; col < 36; ++col) {
                const from = landClass(a.palette[a.pixels[row * SIZE + col]]);
                const to = landClass(b.palette[b.pixels[row * SIZE + col + s]]);
                if (from === to) ++match;
            }
        }
        scores.push({ s, match });
    }
    scores.sort((x, y) => y.match - x.match);
    return scores[0].match > scores[1].match ? scores[0].s : null;
}

const frames = [];
for (let i = 0; i < FRAME_COUNT; ++i) {
    const name = `globe${FIRST_RESOURCE + i}.bmp`;
    try {
        frames.push(readBmp8(join(repoDir, 'res', 'globe', name)));
        const clouds = checkFrame(name, frames[i]);
        process.stdout.write(`${name}: ok, ${clouds} cloud pixels\n`);
    } catch (e) {
        fail(e.message);
        frames.push(null);
    }
}

if (frames.every((f) => f)) {
    const shifts = [];
    for (let i = 0; i < FRAME_COUNT; ++i) {
        const a = frames[i];
        const b = frames[(i + 1) % FRAME_COUNT];
        if (Buffer.compare(Buffer.from(a.pixels), Buffer.from(b.pixels)) === 0) fail(`frames ${i} and ${i + 1} are the same`);
        shifts.push(bestShift(a, b));
    }
    // A turn of 20 degrees moves the middle of a 48-pixel globe by about 8
    // pixels; eastward means to the right.
    const seen = shifts.filter((s) => s !== null);
    if (seen.some((s) => s < 4 || s > 12)) fail(`frames do not turn eastward by about 8 pixels: shifts ${shifts}`);
    if (seen.length < FRAME_COUNT / 2) fail(`too few frames show the turn: shifts ${shifts}`);
    console.log(`shift of the middle from frame to frame (px): ${shifts.map((s) => (s === null ? '-' : s)).join(' ')}`);
}

// ---------------------------------------------------------------------------
// Icons

function readPngRgba(file) {
    const buf = readFileSync(file);
    if (buf.readUInt32BE(0) !== 0x89504e47) throw new Error(`${file}: not a PNG`);
    let pos = 8;
    let ihdr = null;
    const idat = [];
    while (pos < buf.length) {
        const len = buf.readUInt32BE(pos);
        const type = buf.toString('ascii', pos + 4, pos + 8);
        const data = buf.subarray(pos + 8, pos + 8 + len);
        if (type === 'IHDR') ihdr = data;
        if (type === 'IDAT') idat.push(data);
        pos += 12 + len;
    }
    const width = ihdr.readUInt32BE(0);
    const height = ihdr.readUInt32BE(4);
    if (ihdr[8] !== 8 || ihdr[9] !== 6) throw new Error(`${file}: not 8-bit RGBA`);
    const raw = inflateSync(Buffer.concat(idat));
    const stride = width * 4;
    const rgba = Buffer.alloc(stride * height);
    for (let row = 0; row < height; ++row) {
        const filter = raw[row * (stride + 1)];
        if (filter !== 0) throw new Error(`${file}: row filter ${filter} is not read by this check`);
        raw.copy(rgba, row * stride, row * (stride + 1) + 1, (row + 1) * (stride + 1));
    }
    return { width, height, rgba };
}

for (const icon of [128, 129]) {
    for (const size of ICON_SIZES) {
        const name = `icon${icon}-${size}.png`;
        try {
            const { width, height, rgba } = readPngRgba(join(repoDir, 'res', 'icons', name));
            if (width !== size || height !== size) fail(`${name}: ${width}x${height}, want ${size}x${size}`);
            const alpha = (x, y) => rgba[(y * width + x) * 4 + 3];
            const corners = icon === 128 ? [[0, 0], [size - 1, 0], [0, size - 1], [size - 1, size - 1]] : [[0, 0]];
            for (const [x, y] of corners) if (alpha(x, y) !== 0) fail(`${name}: corner (${x}, ${y}) is not transparent`);
            if (alpha(size >> 1, size >> 1) !== 255) fail(`${name}: the middle is not opaque`);
            let partial = 0;
            for (let i = 3; i < rgba.length; i += 4) if (rgba[i] > 0 && rgba[i] < 255) ++partial;
            if (partial === 0) fail(`${name}: no antialiased edge`);
        } catch (e) {
            fail(e.message);
        }
    }
}
console.log(`icons: ${ICON_SIZES.length * 2} checked`);

// The scalable icon is the same picture: its land in the PNGs' green and tan (and ice), the tan
// and the ice clipped to the land's outline.
{
    const svg = readFileSync(join(repoDir, 'res', 'icons', 'skelvor.svg'), 'utf8');
    for (const [what, colour] of [['green', '#3e9e3a'], ['tan', '#b28a4c'], ['ice', '#c4d0de']]) {
        const filled = new RegExp(`<path d="M[^"]+" fill="${colour}"`).test(svg);
        if (!filled) fail(`skelvor.svg: no land in ${what} (${colour})`);
    }
    if (!/<g clip-path="url\(#land\)">/.test(svg)) fail('skelvor.svg: the land colours are not clipped to the land');
    console.log('scalable icon: checked');
}

if (faults.length) {
    for (const f of faults) console.error(`FAULT: ${f}`);
    process.exit(1);
}
console.log('all pictures ok');
