#!/usr/bin/env node
// Writes test vectors for the encoders and decoders, with the outputs of the reference
// implementation in text-encoding@0.7.0 (its TextDecoder and its TextEncoder with
// NONSTANDARD_allowLegacyEncoding). Node's own TextDecoder follows ICU and is no reference.
//
//   node encoding_reference.js <text-encoding package dir> <out dir>
//
// One file per direction and encoding, "decode_utf8.txt" and the like, so that each test reads
// only its own. One vector per line: the input and the expected output, both in hex ("-" when
// empty). Decoder outputs are UTF-8; encoder inputs are UTF-8.
'use strict';
const fs = require('fs');
const path = require('path');
const Module = require('module');

const [pkgDir, outDir] = process.argv.slice(2);
if (!pkgDir || !outDir) {
  console.error('usage: encoding_reference.js <text-encoding dir> <out dir>');
  process.exit(2);
}

// The package predates two points of the current standard; each is mended in its source as it
// loads, and each mend must apply exactly once.
const MENDS = [
  {
    // Its Shift_JIS pointer lookup answers -1 rather than null for a code point outside the
    // index, so its encoder writes the bytes 80 3F where the standard reports an error.
    within: ['function indexShiftJISPointerFor', 'var shift_jis_index;'],
    from: 'return index_.indexOf(code_point);',
    to: 'var p = index_.indexOf(code_point); return p === -1 ? null : p;',
  },
  {
    // After a lead byte whose sequence fails, the EUC-JP decoder restores only an ASCII byte,
    // as the Shift_JIS decoder of the same package already does.
    within: ['function EUCJPDecoder', 'function EUCJPEncoder'],
    from: 'if (!inRange(bite, 0xA1, 0xFE))\n          stream.prepend(bite);',
    to: 'if (isASCIIByte(bite))\n          stream.prepend(bite);',
  },
];

function loadReference(dir) {
  const file = path.join(dir, 'lib', 'encoding.js');
  let src = fs.readFileSync(file, 'utf8');
  for (const mend of MENDS) {
    const start = src.indexOf(mend.within[0]);
    const stop = src.indexOf(mend.within[1], start);
    const at = src.indexOf(mend.from, start);
    if (start < 0 || stop < 0 || at < 0 || at > stop || src.indexOf(mend.from, at + 1) >= 0 &&
        src.indexOf(mend.from, at + 1) < stop) {
      throw new Error('reference source not as expected near ' + mend.within[0]);
    }
    src = src.slice(0, at) + mend.to + src.slice(at + mend.from.length);
  }
  const m = new Module(file, module);
  m.filename = file;
  m.paths = Module._nodeModulePaths(path.dirname(file));
  m._compile(src, file);
  return m.exports;
}

const ref = loadReference(pkgDir);
const hex = (bytes) => (bytes.length ? Buffer.from(bytes).toString('hex') : '-');
const files = {};
function add(group, input, output) {
  (files[group] = files[group] || []).push(`${hex(input)} ${hex(output)}`);
}

// A fixed-seed generator, so that every build writes the same vectors.
let seed = 0x2545F491;
function random(n) {
  seed ^= seed << 13;
  seed >>>= 0;
  seed ^= seed >>> 17;
  seed ^= seed << 5;
  seed >>>= 0;
  return seed % n;
}

// --- decoders ---------------------------------------------------------------------------------
const DECODERS = {
  'utf-8': 'utf8',
  'utf-16le': 'utf16le',
  'utf-16be': 'utf16be',
  'shift_jis': 'shift_jis',
  'euc-jp': 'euc_jp',
};
function addDecode(label, bytes) {
  // ignoreBOM: the decoders themselves never remove a byte-order mark.
  const text = new ref.TextDecoder(label, {ignoreBOM: true}).decode(Uint8Array.from(bytes));
  add(`decode_${DECODERS[label]}`, bytes, Buffer.from(text, 'utf8'));
}

// Bytes around every boundary the decoders test.
const EDGES = [0x00, 0x0A, 0x1A, 0x1C, 0x3F, 0x40, 0x41, 0x7E, 0x7F, 0x80, 0x81, 0x8E, 0x8F,
               0x90, 0x9F, 0xA0, 0xA1, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xED, 0xEF, 0xF0,
               0xF4, 0xF5, 0xFC, 0xFD, 0xFE, 0xFF];

for (const label of Object.keys(DECODERS)) {
  addDecode(label, []);
  for (let a = 0; a < 256; a++) {
    addDecode(label, [a]);
    for (let b = 0; b < 256; b++) addDecode(label, [a, b]);
  }
}
// Shift_JIS: a lead and trail followed by one more byte shows which bytes an error takes.
for (let a = 0x80; a < 256; a++) {
  for (let b = 0; b < 256; b++) addDecode('shift_jis', [a, b, 0x41]), addDecode('shift_jis', [a, b, 0x82]);
}
// EUC-JP: every three-byte JIS X 0212 sequence, and every two-byte one followed by a byte.
for (let b = 0; b < 256; b++) {
  for (let c = 0; c < 256; c++) addDecode('euc-jp', [0x8F, b, c]);
}
for (let a = 0x80; a < 256; a++) {
  for (let b = 0; b < 256; b++) addDecode('euc-jp', [a, b, 0x41]), addDecode('euc-jp', [a, b, 0xA1]);
}
// UTF-8: every lead with every second byte and a continuation boundary after it, and the
// four-byte forms.
const CONTINUATION_EDGES = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xC2, 0xE0,
                            0xF0, 0xFF];
for (let a = 0xC0; a < 256; a++) {
  for (let b = 0; b < 256; b++) for (const c of CONTINUATION_EDGES) addDecode('utf-8', [a, b, c]);
}
for (const a of [0xF0, 0xF1, 0xF3, 0xF4]) {
  for (const b of CONTINUATION_EDGES) {
    for (const c of CONTINUATION_EDGES) {
      for (const d of CONTINUATION_EDGES) addDecode('utf-8', [a, b, c, d]);
    }
  }
}
// UTF-16: pairs and triples of code units around the surrogates, with and without a dangling
// byte.
const UNITS = [0x0000, 0x0041, 0x00FF, 0x3042, 0xD7FF, 0xD800, 0xDB7F, 0xDBFF, 0xDC00, 0xDFFF,
               0xE000, 0xFEFF, 0xFFFD, 0xFFFF];
for (const be of [false, true]) {
  const label = be ? 'utf-16be' : 'utf-16le';
  const bytesOf = (units) => units.flatMap((u) => (be ? [u >> 8, u & 0xFF] : [u & 0xFF, u >> 8]));
  for (const u of UNITS) {
    for (const v of UNITS) {
      addDecode(label, bytesOf([u, v]));
      addDecode(label, [...bytesOf([u, v]), 0x41]);
      for (const w of UNITS) addDecode(label, bytesOf([u, v, w]));
    }
  }
}
// Random strings, biased towards edge bytes and leads, to test the decoders' state across
// longer inputs and their fast paths over ASCII.
for (const label of Object.keys(DECODERS)) {
  for (let n = 0; n < 20000; n++) {
    const len = random(40);
    const bytes = [];
    for (let i = 0; i < len; i++) {
      const k = random(4);
      bytes.push(k === 0 ? random(256) : k === 1 ? EDGES[random(EDGES.length)] : k === 2 ? 0x20 + random(0x5F)
                                      : 0x80 + random(0x80));
    }
    addDecode(label, bytes);
  }
}

// --- encoders ---------------------------------------------------------------------------------
const ENCODERS = {'shift_jis': 'shift_jis', 'euc-jp': 'euc_jp'};
const encoders = {};
for (const label of Object.keys(ENCODERS)) {
  encoders[label] = new ref.TextEncoder(label, {NONSTANDARD_allowLegacyEncoding: true});
}
// The reference raises an error for a code point it cannot encode; the export writes a decimal
// character reference instead.
function encodeOne(label, cp) {
  try {
    return Array.from(encoders[label].encode(String.fromCodePoint(cp)));
  } catch (e) {
    if (!(e instanceof TypeError)) throw e;
    return Array.from(Buffer.from(`&#${cp};`, 'latin1'));
  }
}
function addEncode(label, cps) {
  const input = Buffer.from(String.fromCodePoint(...cps), 'utf8');
  const output = cps.flatMap((cp) => encodeOne(label, cp));
  add(`encode_${ENCODERS[label]}`, input, output);
}
const ABOVE = [0x10000, 0x1F600, 0x20000, 0x20B9F, 0x2A6D6, 0xE0001, 0xFFFFD, 0x10FFFF];
for (let n = 0; n < 64; n++) ABOVE.push(0x10000 + random(0x100000));
for (const label of Object.keys(ENCODERS)) {
  for (let cp = 0; cp <= 0xFFFF; cp++) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    addEncode(label, [cp]);
  }
  for (const cp of ABOVE) addEncode(label, [cp]);
  for (let n = 0; n < 5000; n++) {
    const cps = [];
    const len = random(30);
    for (let i = 0; i < len; i++) {
      const k = random(3);
      let cp = k === 0 ? 0x20 + random(0x5F) : k === 1 ? 0x3000 + random(0x7000) : random(0x110000);
      if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0x41;
      cps.push(cp);
    }
    addEncode(label, cps);
  }
}

fs.mkdirSync(outDir, {recursive: true});
for (const [group, lines] of Object.entries(files)) {
  const file = path.join(outDir, group + '.txt');
  fs.writeFileSync(file + '.tmp', lines.join('\n') + '\n');
  fs.renameSync(file + '.tmp', file);
}
