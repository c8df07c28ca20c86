// What a person sees of the page: contrast of computed colours, where things lie in the window,
// clicks at an element's centre as the pointer makes them, and screenshots once the page has
// settled. Everything is read in the real program's web view.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import { By } from 'selenium-webdriver';

import { ARTIFACTS } from './harness.mjs';

// Runs in the page: {ratio, fg, bg} for the text (or icon) colour of `el` over the colour its
// ancestors paint behind it, each layer of partial alpha blended over the one beneath.
const CONTRAST = `
const parse = (s) => {
  const m = s.match(/rgba?\\(([^)]*)\\)/);
  if (!m) return [0, 0, 0, 0];
  const p = m[1].split(/[\\s,\\/]+/).filter(Boolean).map(Number);
  return [p[0], p[1], p[2], p.length > 3 ? p[3] : 1];
};
const over = (top, under) => {
  const a = top[3] + under[3] * (1 - top[3]);
  if (a === 0) return [0, 0, 0, 0];
  const mix = (i) => (top[i] * top[3] + under[i] * under[3] * (1 - top[3])) / a;
  return [mix(0), mix(1), mix(2), a];
};
const layers = [];
for (let e = arguments[0]; e; e = e.parentElement) {
  const c = parse(getComputedStyle(e).backgroundColor);
  if (c[3] > 0) layers.push(c);
  if (c[3] >= 1) break;
}
let bg = [255, 255, 255, 1];
for (const c of layers.reverse()) bg = over(c, bg);
const fg = over(parse(getComputedStyle(arguments[0]).color), bg);
const lum = (c) => {
  const ch = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4; };
  return 0.2126 * ch(c[0]) + 0.7152 * ch(c[1]) + 0.0722 * ch(c[2]);
};
const [hi, lo] = [lum(fg), lum(bg)].sort((a, b) => b - a);
const hex = (c) => '#' + c.slice(0, 3).map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
return { ratio: (hi + 0.05) / (lo + 0.05), fg: hex(fg), bg: hex(bg) };`;

// The contrast of the first element matching `css`: {ratio, fg, bg}, or null if there is none.
export async function contrast(app, css) {
  const el = await app.driver.findElements(By.css(css));
  return el.length ? app.run(CONTRAST, el[0]) : null;
}

// The window's page area and the box of the first element matching `css` in it.
export function boxOf(app, css) {
  return app.run(
    `const el = document.querySelector(arguments[0]);
     if (!el) return null;
     const r = el.getBoundingClientRect();
     return { left: r.left, top: r.top, right: r.right, bottom: r.bottom,
              width: innerWidth, height: innerHeight };`,
    css,
  );
}

// Whether the element's box lies wholly inside the window and its centre is the element itself
// (or something inside it), not a layer over it.
export function inSight(app, el) {
  return app.run(
    `const el = arguments[0];
     const r = el.getBoundingClientRect();
     const inside = r.width > 0 && r.height > 0 && r.left >= 0 && r.top >= 0 &&
       r.right <= innerWidth && r.bottom <= innerHeight;
     const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
     return { inside, onTop: !!hit && (hit === el || el.contains(hit)),
              box: [r.left, r.top, r.right, r.bottom].map(Math.round), window: [innerWidth, innerHeight] };`,
    el,
  );
}

// A click at the centre of the element, as the pointer gives it: whatever lies on top there
// takes it, as it would take a person's.
export async function clickAt(app, el) {
  await app.driver.actions().move({ origin: el }).click().perform();
}

// Sets the nth select or text input matching `css` the way a user's choice reaches React (its
// value setter, then the event React listens for), once it is shown.
export async function setValue(app, css, value, nth = 0) {
  await app.waitFor(
    () => app.run(`return document.querySelectorAll(arguments[0]).length > arguments[1];`, css, nth),
    `${css} to be shown`,
  );
  return app.run(
    `const el = document.querySelectorAll(arguments[0])[arguments[2]];
     const proto = el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
     el.dispatchEvent(new Event(el instanceof HTMLSelectElement ? 'change' : 'input', { bubbles: true }));`,
    css,
    value,
    nth,
  );
}

// The dialog on screen once Bootstrap has finished showing it.
export async function shownDialog(app) {
  return app.waitFor(async () => {
    const ready = await app.run(
      `return !!document.querySelector('.modal.show') &&
              !document.querySelector('.modal-backdrop.fade:not(.show)');`,
    );
    return ready && app.driver.findElement(By.css('.modal.show'));
  }, 'a dialog');
}

export function noDialog(app) {
  return app.waitFor(
    () => app.run(`return !document.querySelector('.modal, .modal-backdrop');`),
    'the dialog to close',
  );
}

// The button of the shown dialog whose text contains `text`.
export function dialogButton(app, text) {
  return app.driver.findElement(
    By.xpath(
      `//div[contains(@class,'modal') and contains(@class,'show')]` +
        `//button[contains(normalize-space(.), '${text}')]`,
    ),
  );
}

// Writes a screenshot to ARTIFACTS/NAME.png once the icon font has loaded and been drawn (the
// web view fetches it only when the first icon is laid out, and a picture taken before shows
// no icons); returns its path. With `steady` (a screen without animations), waits until two
// pictures in a row agree, since on a loaded machine the web view may still show parts of an
// earlier frame.
export async function screenshot(app, name, { steady = false } = {}) {
  await app.waitFor(
    () =>
      app.run(`return document.fonts.status === 'loaded' && [...document.fonts].some(
        (f) => f.family.includes('Font Awesome 6 Free') && f.weight === '900' &&
               f.status === 'loaded');`),
    'the icon font',
  );
  const drawn = () =>
    app.driver.executeAsyncScript(
      'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
    );
  let last = null;
  const picture = steady
    ? await app.waitFor(async () => {
        await drawn();
        const shot = await app.driver.takeScreenshot();
        const same = shot === last;
        last = shot;
        return same && shot;
      }, 'a steady picture')
    : await drawn().then(() => app.driver.takeScreenshot());
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  fs.writeFileSync(file, Buffer.from(picture, 'base64'));
  return file;
}

// The steady screenshot of the screens the looks tests take.
export const steadyScreenshot = (app, name) => screenshot(app, name, { steady: true });

// A CSV of `columns` columns and `rows` data rows under a header line.
export function wideCsv(columns, rows) {
  const line = (r) => Array.from({ length: columns }, (_, c) => (r < 0 ? `h${c + 1}` : `v${r}_${c + 1}`));
  return [line(-1), ...Array.from({ length: rows }, (_, r) => line(r))].map((l) => l.join(',')).join('\n') + '\n';
}

// Waits until the tab strip shows `count` sheets, none of them still being read.
export function sheetsRead(app, count) {
  return app.waitFor(
    () =>
      app.run(
        `return document.querySelectorAll('.sheet-tab-nav .nav-link').length === arguments[0] &&
                !document.querySelector('.sheet-tab-nav .spinner');`,
        count,
      ),
    `${count} sheets read`,
    60000,
  );
}

// Waits until the sheet view shows fetched rows and nothing covers it.
export function sheetReady(app, minRows = 2) {
  return app.waitFor(
    () =>
      app.run(
        `return document.querySelectorAll('.ht_master .htCore tbody tr').length >= arguments[0] &&
                !document.querySelector('.loading-overlay, .modal, .modal-backdrop') &&
                !!document.querySelector('.ht_clone_top .sheet-header-filter');`,
        minRows,
      ),
    'the sheet',
    60000,
  );
}

// The pixels of a PNG as the web view's screenshots give them (8-bit RGB or RGBA, not
// interlaced): {width, height, at(x, y) → [r, g, b]}.
export function decodePng(buffer) {
  let pos = 8;
  let width = 0;
  let height = 0;
  let channels = 0;
  const data = [];
  while (pos < buffer.length) {
    const length = buffer.readUInt32BE(pos);
    const type = buffer.toString('latin1', pos + 4, pos + 8);
    const body = buffer.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      if (depth !== 8 || interlace !== 0 || (colour !== 2 && colour !== 6)) {
        throw new Error(`a PNG of depth ${depth}, colour type ${colour}, interlace ${interlace}`);
      }
      channels = colour === 6 ? 4 : 3;
    } else if (type === 'IDAT') {
      data.push(body);
    }
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let i = 0; i < stride; i++) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      let v = line[i];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + i] = v & 0xff;
    }
  }
  const at = (x, y) => {
    const i = y * stride + x * channels;
    return [pixels[i], pixels[i + 1], pixels[i + 2]];
  };
  return { width, height, at };
}

// How many pixels of the picture `png` (decodePng) inside `box` ([left, top, right, bottom] in
// page pixels) satisfy `test([r, g, b])`.
export function countPixels(png, box, test) {
  let n = 0;
  const [left, top, right, bottom] = box.map(Math.round);
  for (let y = Math.max(0, top); y < Math.min(png.height, bottom); y++) {
    for (let x = Math.max(0, left); x < Math.min(png.width, right); x++) if (test(png.at(x, y))) n++;
  }
  return n;
}
