// Texts from a file or a user that hold markup reach the page as text, wherever they are shown:
// the cells, the column names taken from the first row or typed by hand, the sort dialogs, a file
// named with markup in its tab, tooltip, the switcher and a failure notice, a table name, an
// export, a pasted HTML table and a console result. Each payload would set window.__pwned if it ran; and since a
// Content-Security-Policy may stop it running while the markup still becomes elements, every
// write of HTML into the page is watched too: none may make an element that a payload would make.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { By, Key } from 'selenium-webdriver';

import { csvFolder, startProgram } from '../harness.mjs';
import { dialogButton, noDialog, screenshot, setValue, sheetReady, shownDialog } from '../page_looks.mjs';

const PAYLOADS = [
  `<img src=x onerror="window.__pwned='img'">`,
  `<svg onload="window.__pwned='svg'">`,
  `<script>window.__pwned='script'</script>`,
  `"><iframe srcdoc="<script>parent.__pwned='iframe'</script>">`,
  `<a href="javascript:window.__pwned='link'">link</a>`,
  // entities must show as typed, not as what they stand for
  `Tom &amp; Jerry &lt;b&gt;`,
];
const TYPED_NAME = `<img src=y onerror="window.__pwned='typed'">`;
const TABLE_NAME = `<svg onload="window.__pwned='table'">`;
const FILE_NAME = `<img src=x onerror="window.__pwned='file'">.csv`;

const ROWS = [PAYLOADS, PAYLOADS.map((_, c) => `r1c${c + 1}`), PAYLOADS.map((_, c) => `r2c${c + 1}`)];
const quoted = (rows, end) => rows.map((r) => r.map((v) => `"${v.replaceAll('"', '""')}"`).join(',')).join(end) + end;

// Watches every way a script writes HTML into the page (the parsed text is checked in an inert
// template) and every element added to the document, for what a payload would make.
const INSTALL_WATCH = `
if (!window.__hostileWatch) {
  const watch = { writes: [], added: [] };
  const FORBIDDEN = 'img, svg, script, iframe, object, embed, a[href^="javascript:" i]';
  const acts = (e) => e.matches(FORBIDDEN) || [...e.attributes].some((a) => a.name.startsWith('on'));
  watch.made = (root) => [...(root.nodeType === 1 ? [root] : []), ...root.querySelectorAll('*')].filter(acts);
  const innerHTML = Object.getOwnPropertyDescriptor(Element.prototype, 'innerHTML');
  const parses = (html) => {
    const t = document.createElement('template');
    innerHTML.set.call(t, String(html));
    return watch.made(t.content).length > 0;
  };
  const note = (sink, html) => { if (parses(html)) watch.writes.push(sink + ': ' + String(html).slice(0, 160)); };
  for (const name of ['innerHTML', 'outerHTML']) {
    const own = Object.getOwnPropertyDescriptor(Element.prototype, name);
    Object.defineProperty(Element.prototype, name, { ...own, set(v) { note(name, v); own.set.call(this, v); } });
  }
  const adjacent = Element.prototype.insertAdjacentHTML;
  Element.prototype.insertAdjacentHTML = function (where, html) { note('insertAdjacentHTML', html); return adjacent.call(this, where, html); };
  const fragment = Range.prototype.createContextualFragment;
  Range.prototype.createContextualFragment = function (html) { note('createContextualFragment', html); return fragment.call(this, html); };
  new MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes)
      if (n.nodeType === 1) for (const e of watch.made(n)) watch.added.push(e.outerHTML.slice(0, 160));
  }).observe(document.documentElement, { childList: true, subtree: true });
  window.__hostileWatch = watch;
}`;

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Nothing ran, nothing was made, and nothing in the document now is what a payload makes.
// The watch starts afresh for the next place.
async function assertInert(app, where) {
  await sleep(300); // a failed image load reports a little later
  const seen = await app.run(`
    const w = window.__hostileWatch;
    const seen = { ran: window.__pwned ?? null, writes: w.writes.splice(0), added: w.added.splice(0),
                   present: w.made(document.body).map((e) => e.outerHTML.slice(0, 160)) };
    delete window.__pwned;
    return seen;`);
  assert.deepEqual(seen, { ran: null, writes: [], added: [], present: [] }, where);
}

const headerNames = (app) =>
  app.run(`return [...document.querySelectorAll('.ht_clone_top .htCore thead th')]
    .filter((th) => th.querySelector('.sheet-header-filter'))
    .map((th) => th.querySelector('span').textContent);`);

const gridRows = (app) =>
  app.run(`return [...document.querySelectorAll('.ht_master .htCore tbody tr')]
    .map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent.replace(/\u00a0/g, ' ')));`);

const same = (a, b) => JSON.stringify(a) === JSON.stringify(b);

async function waitForHeaders(app, expected) {
  await app.waitFor(async () => same(await headerNames(app), expected), `the headers ${JSON.stringify(expected)}`);
}

// Clicked first, as a person does: the grid keeps the keyboard until a click ends on an input.
async function typeInto(app, css, text) {
  const el = await app.driver.findElement(By.css(css));
  await app.run(`arguments[0].focus(); arguments[0].dispatchEvent(new MouseEvent('mouseup', { bubbles: true }));`, el);
  await el.clear();
  await el.sendKeys(text);
}

const click = (app, css) => app.run(`document.querySelector(arguments[0]).click();`, css);

// A click on the shown dialog's button by its text; a tooltip or notice may lie over it.
async function press(app, text) {
  await app.run(`arguments[0].click();`, await dialogButton(app, text));
}

async function apply(app) {
  await press(app, '適用');
  await noDialog(app);
  await sheetReady(app);
}

describe('texts holding markup', () => {
  let app;
  let files;
  before(async () => {
    files = csvFolder();
    app = await startProgram([files.file(FILE_NAME, quoted(ROWS, '\n'))]);
    await sheetReady(app, 3);
    await app.run(INSTALL_WATCH);
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('shows cells and a file name holding markup as text', async () => {
    assert.deepEqual(await gridRows(app), ROWS);
    assert.equal(await app.run(`return document.querySelector('.sheet-tab-label').textContent;`), '<img src=....csv');
    await click(app, '.sheet-switcher-toggle');
    await app.waitFor(() => app.run(`return !!document.querySelector('.sheet-switcher-menu.show');`), 'the switcher');
    assert.equal(await app.run(`return document.querySelector('.sheet-switcher-menu .dropdown-item').textContent;`), FILE_NAME);
    await assertInert(app, 'the switcher');
    await click(app, '.sheet-switcher-toggle');
    await app.driver.actions().move({ origin: await app.driver.findElement(By.css('.sheet-tab-label')) }).perform();
    const tip = await app.waitFor(() => app.run(`return document.querySelector('.tooltip.show')?.textContent;`), 'the tab tooltip');
    assert.equal(tip, FILE_NAME);
    await assertInert(app, 'the tab tooltip');
    await app.driver.actions().move({ x: 400, y: 300 }).perform();
  });

  it('takes markup from the first row as column names', async () => {
    await click(app, '#csv-options');
    await shownDialog(app);
    await press(app, 'ヘッダー行をカラム名に設定');
    const names = await app.run(`return [...document.querySelectorAll('.modal.show input[aria-label$="の表示名"]')].map((i) => i.value);`);
    assert.deepEqual(names, PAYLOADS);
    await apply(app);
    await waitForHeaders(app, PAYLOADS);
    await screenshot(app, 'hostile-headers-light');
    await assertInert(app, 'the headers from the first row');
  });

  it('sorts and filters by every one of those columns through its dialog', async () => {
    for (const [c, name] of PAYLOADS.entries()) {
      await app.run(`document.querySelectorAll('.ht_clone_top .sheet-header-filter')[arguments[0]].click();`, c);
      await shownDialog(app);
      assert.equal(await app.run(`return document.querySelector('.modal.show .modal-title').textContent;`), `${name} - 並べ替え・フィルタ`);
      await setValue(app, '#sort-order', c % 2 ? 'desc' : 'asc');
      await press(app, '最初の条件を追加');
      await setValue(app, '.modal.show select[aria-label="演算子"]', '<>');
      await setValue(app, '.modal.show input[aria-label="値"]', name);
      await assertInert(app, `the dialog of column ${c + 1}`);
      await apply(app);
    }
    // each condition drops the first row; the last column sorts descending
    await app.waitFor(async () => same(await gridRows(app), [ROWS[2], ROWS[1]]), 'the filtered, sorted rows');
    await waitForHeaders(app, PAYLOADS);
    await assertInert(app, 'the sorted and filtered headers');
  });

  it('takes a display name typed by hand', async () => {
    await click(app, '#csv-options');
    await shownDialog(app);
    await typeInto(app, '.modal.show input[aria-label="col_1 の表示名"]', TYPED_NAME);
    await apply(app);
    await waitForHeaders(app, [TYPED_NAME, ...PAYLOADS.slice(1)]);
    await assertInert(app, 'the typed name');
  });

  it('exports the cells as they are', async () => {
    const out = path.join(files.dir, 'out.csv');
    await app.setDialogAnswers([out]);
    await click(app, '#file-export');
    await shownDialog(app);
    await press(app, 'エクスポート');
    await app.waitFor(() => fs.existsSync(out) && fs.readFileSync(out, 'utf8') === '\u{feff}' + quoted(ROWS, '\r\n'), 'the exported file');
    await assertInert(app, 'the export');

    // a failed export names the sheet in its notice
    await app.setDialogAnswers([path.join(files.dir, 'missing', 'out.csv')]);
    await click(app, '#file-export');
    await shownDialog(app);
    await press(app, 'エクスポート');
    const named = await app.waitFor(() => app.run(`return document.querySelector('.toast.show .fw-bold')?.textContent;`), 'the failure notice');
    assert.equal(named, FILE_NAME);
    await assertInert(app, 'the failure notice');
    await click(app, '.toast.show .btn-close');
  });

  it('reads a pasted HTML table as the texts of its cells', async () => {
    await app.driver.actions().click(await app.driver.findElement(By.css('.ht_master .htCore tbody tr td'))).perform();
    const escape = (t) => t.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');
    // the first row holds the payloads as text, the second as markup
    const row = (cells) => `<tr>${cells.map((c) => `<td>${c}</td>`).join('')}</tr>`;
    const table = `<table>${row(PAYLOADS.map(escape))}${row(PAYLOADS)}</table>`;
    await app.run(
      `const event = new Event('paste', { bubbles: true, cancelable: true });
       const items = { 'text/html': arguments[0], 'text/plain': 'plain' };
       Object.defineProperty(event, 'clipboardData', { value: { getData: (type) => items[type] ?? '' } });
       document.activeElement.dispatchEvent(event);`,
      table,
    );
    await app.waitFor(async () => same((await gridRows(app))[0], PAYLOADS), 'the pasted cells');
    await assertInert(app, 'the paste');
  });

  it('shows a table name and a console result holding markup as text', async () => {
    await click(app, '#csv-options');
    await shownDialog(app);
    await typeInto(app, '#sheet-table-name', TABLE_NAME);
    await apply(app);
    await app.waitFor(
      () => app.run(`return document.querySelector('[data-testid="sheet-view"]')?.dataset.table === arguments[0];`, TABLE_NAME),
      'the view under the new name',
    );
    await sheetReady(app);
    await assertInert(app, 'the renamed sheet');

    await click(app, '#sql-exec');
    await app.switchToWindow('/editor/sql');
    await app.waitForPage('/editor/sql');
    await app.run(INSTALL_WATCH);
    const editor = await app.waitFor(async () => {
      const area = await app.driver.findElement(By.css('.monaco-editor textarea'));
      await area.sendKeys('x', Key.BACK_SPACE);
      return area;
    }, 'the editor to take keys');
    // the editor closes quotes by itself; typing the closing quote steps over its own
    await editor.sendKeys("SELECT name, sql FROM sqlite_master WHERE type = 'table' AND name <> 'sqlite_sequence'");
    await editor.sendKeys(Key.chord(Key.CONTROL, Key.ENTER));
    const first = await app.waitFor(
      () => app.run(`return [...document.querySelectorAll('.result-grid .ht_master tbody tr:first-child td')]
        .map((td) => td.textContent.replace(/\u00a0/g, ' '));`)
        .then((cells) => cells.length === 2 && cells),
      'the result',
    );
    assert.equal(first[0], TABLE_NAME);
    assert.ok(first[1].includes(`"${TABLE_NAME.replaceAll('"', '""')}"`), first[1]);
    await assertInert(app, 'the console result');
  });
});
