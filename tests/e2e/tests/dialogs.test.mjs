// The sort and filter, export and sheet settings dialogs in the real program.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { csvFolder, startProgram } from '../harness.mjs';
import { setValue } from '../page_looks.mjs';

const FRUITS = 'name,price,city\napple,100,東京\nbanana,9,大阪\ncherry,25,京都\ndurian,1000,東京\n';

// The grid's rows on screen, as texts of their cells.
const gridRows = (app) =>
  app.run(`return [...document.querySelectorAll('.ht_master .htCore tbody tr')]
    .map((tr) => [...tr.querySelectorAll('td')].map((td) => td.textContent));`);

const firstCells = async (app) => (await gridRows(app)).map((r) => r[0]);

const headerNames = (app) =>
  app.run(`return [...document.querySelectorAll('.ht_clone_top .htCore thead th')]
    .filter((th) => th.querySelector('.sheet-header-filter'))
    .map((th) => th.querySelector('span').textContent);`);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A picture of the window once the switches and fades have settled.
async function shot(app, name) {
  await sleep(400);
  await app.screenshot(name);
}

async function waitForRows(app, expected, what) {
  await app.waitFor(async () => {
    const got = await firstCells(app);
    return JSON.stringify(got) === JSON.stringify(expected);
  }, what ?? `first column ${expected.join(', ')}`);
}

async function shownModal(app) {
  await app.waitFor(
    () => app.run(`return !!document.querySelector('.modal.show') && !document.querySelector('.modal-backdrop.fade:not(.show)');`),
    'a dialog',
  );
  await sleep(300); // the fade-in
}

async function noModal(app) {
  await app.waitFor(() => app.run(`return !document.querySelector('.modal');`), 'the dialog to close');
  await app.waitFor(() => app.run(`return !document.querySelector('.loading-overlay, .spinner-overlay');`), 'idle');
}

function modalButton(app, text) {
  return app.driver.findElement(
    By.xpath(`//div[contains(@class,'modal') and contains(@class,'show')]//button[contains(normalize-space(.), '${text}')]`),
  );
}

// Sets a select (or text input) the way a user's choice reaches React.
// The element may not be rendered yet (a row just added, a card just opened): wait for it first.
function present(app, css, nth) {
  return app.waitFor(
    () => app.run(`return document.querySelectorAll(arguments[0]).length > arguments[1];`, css, nth),
    `${css} to be shown`,
  );
}

async function typeInto(app, css, text, nth = 0) {
  await present(app, css, nth);
  const el = (await app.driver.findElements(By.css(css)))[nth];
  await el.clear();
  await el.sendKeys(text);
}

async function openSortFilter(app, column) {
  await app.run(`document.querySelectorAll('.ht_clone_top .sheet-header-filter')[arguments[0]].click();`, column);
  await shownModal(app);
}

// A click on the element itself: tooltips and notices may lie over the toolbar.
async function click(app, css) {
  await app.run(`document.querySelector(arguments[0]).click();`, css);
}

async function openSheet(app) {
  await app.waitFor(() => app.run(`return document.querySelectorAll('.ht_master .htCore tbody tr').length >= 5;`), 'the sheet');
  await noModal(app);
}

describe('sorting, filtering and exporting a sheet', () => {
  let app;
  let files;
  before(async () => {
    files = csvFolder();
    app = await startProgram([files.file('fruits.csv', FRUITS)]);
    await openSheet(app);
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('sorts a column descending as a number', async () => {
    await openSortFilter(app, 1);
    await setValue(app, '#sort-order', 'desc');
    await setValue(app, '#sort-type', 'real');
    await shot(app, 'dialog-sort-filter-sort');
    await modalButton(app, '適用').click();
    await noModal(app);
    // the header line's price is no number: it sorts last
    await waitForRows(app, ['durian', 'apple', 'cherry', 'banana', 'name']);
    assert.equal(await app.run(`return !!document.querySelector('.ht_clone_top .fa-sort-down');`), true);
  });

  it('filters with "含む", then also with "より大きい" on another column', async () => {
    await openSortFilter(app, 0);
    await modalButton(app, '最初の条件を追加').click();
    await setValue(app, '.modal.show select[aria-label="演算子"]', 'LIKE');
    await typeInto(app, '.modal.show input[aria-label="値"]', 'AN');
    await shot(app, 'dialog-sort-filter-conditions');
    await modalButton(app, '適用').click();
    await noModal(app);
    // LIKE ignores ASCII case; the sort of the other column is gone
    await waitForRows(app, ['banana', 'durian']);
    assert.equal(await app.run(`return !!document.querySelector('.ht_clone_top .fa-sort-down');`), false);

    await openSortFilter(app, 1);
    await modalButton(app, '最初の条件を追加').click();
    await setValue(app, '.modal.show select[aria-label="演算子"]', '>');
    await typeInto(app, '.modal.show input[aria-label="値"]', '50');
    await modalButton(app, '適用').click();
    await noModal(app);
    await waitForRows(app, ['durian']);
  });

  it('exports the page on screen with its filters and reads the file back', async () => {
    const out = path.join(files.dir, 'page.csv');
    await app.setDialogAnswers([out]);
    await click(app, '#file-export');
    await shownModal(app);
    await click(app, '#all-switch');
    await click(app, '#quote-switch');
    await setValue(app, '#export-line-ending', '\\n');
    await shot(app, 'dialog-export');
    await modalButton(app, 'エクスポート').click();
    const text = await app.waitFor(
      () => fs.existsSync(out) && fs.readFileSync(out, 'utf8') === '\u{feff}durian,1000,東京\n' && 'ok',
      'the page file',
    );
    assert.equal(text, 'ok');
    await app.waitFor(() => app.run(`return !document.querySelector('.toast.show');`), 'the export notice to go');
  });

  it('exports every row as Shift_JIS without a byte-order mark', async () => {
    const out = path.join(files.dir, 'all.csv');
    await app.setDialogAnswers([out]);
    await click(app, '#file-export');
    await shownModal(app);
    // the choices of the last export are still there
    assert.equal(await app.run(`return document.getElementById('all-switch').checked;`), false);
    await setValue(app, '#export-encoding', 'Shift-JIS');
    assert.equal(await app.run(`return document.getElementById('bom-switch');`), null);
    await shot(app, 'dialog-export-shift-jis');
    await click(app, '#all-switch');
    await click(app, '#quote-switch');
    await modalButton(app, 'エクスポート').click();
    const sjis = { 東京: [0x93, 0x8c, 0x8b, 0x9e], 大阪: [0x91, 0xe5, 0x8d, 0xe3], 京都: [0x8b, 0x9e, 0x93, 0x73] };
    const bytes = [];
    for (const line of FRUITS.trimEnd().split('\n')) {
      const fields = line.split(',').map((f) => ['"'.charCodeAt(0), ...(sjis[f] ?? [...Buffer.from(f)]), '"'.charCodeAt(0)]);
      fields.forEach((f, i) => bytes.push(...(i ? [0x2c] : []), ...f));
      bytes.push(0x0a);
    }
    const expected = Buffer.from(bytes);
    await app.waitFor(() => fs.existsSync(out) && fs.readFileSync(out).equals(expected), 'the Shift_JIS file');
  });
});

describe('sheet settings', () => {
  let app;
  let files;
  before(async () => {
    files = csvFolder();
    app = await startProgram([files.file('fruits.csv', FRUITS)]);
    await openSheet(app);
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('hides a column and takes the other names from the first row', async () => {
    await click(app, '#csv-options');
    await shownModal(app);
    await click(app, '.modal.show input[aria-label="col_2 を表示"]');
    assert.equal(await app.run(`return document.querySelector('.modal.show .column-count').textContent;`), '2 / 3 列表示中');
    await modalButton(app, 'ヘッダー行をカラム名に設定').click();
    await shot(app, 'dialog-sheet-settings');
    await modalButton(app, '適用').click();
    await noModal(app);
    await app.waitFor(
      async () => JSON.stringify(await headerNames(app)) === JSON.stringify(['name', 'city']),
      'the headers name, city',
    );
    assert.deepEqual((await gridRows(app))[1], ['apple', '東京']);
  });

  it('renames the table and keeps using the sheet under its new name', async () => {
    const old = await app.run(`return document.querySelector('[data-testid="sheet-view"]').dataset.table;`);
    await click(app, '#csv-options');
    await shownModal(app);
    await typeInto(app, '#sheet-table-name', 'fruits');
    await modalButton(app, '適用').click();
    await noModal(app);
    await app.waitFor(
      () => app.run(`return document.querySelector('[data-testid="sheet-view"]')?.dataset.table === 'fruits';`),
      'the view under the new name',
    );
    assert.equal(await app.run(`return document.querySelector('.sheet-tab-nav .nav-link.active').dataset.table;`), 'fruits');
    assert.equal(await app.run(`return document.querySelector('.sheet-tab-nav .nav-link.active').textContent;`), 'fruits.csv');
    assert.equal((await app.invoke('invoke_info', { table: old })).ok, false);
    // the display names and the hidden column came along
    await app.waitFor(
      async () => JSON.stringify(await headerNames(app)) === JSON.stringify(['name', 'city']),
      'the headers after the rename',
    );
    // and the sheet still sorts and filters under its new name
    await openSortFilter(app, 0);
    await setValue(app, '#sort-order', 'desc');
    await modalButton(app, '適用').click();
    await noModal(app);
    await waitForRows(app, ['name', 'durian', 'cherry', 'banana', 'apple']);
  });
});
