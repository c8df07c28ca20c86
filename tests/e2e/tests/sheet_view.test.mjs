// The sheet view in the real program: a CSV file opened from the command line, its first page,
// paging through it, and how the view looks.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { csvFolder, startProgram } from '../harness.mjs';
import { GROUPED_DIGITS, readSheet, toolbar, waitForSheet } from '../sheet_grid.mjs';

const LINES = 2500;
const csv = Array.from({ length: LINES }, (_, i) => `${i + 1},name ${i + 1},${(i + 1) * 10}\n`).join('');

// The page on screen starts at the stored line `first`.
const startsAt = (first) => (s) => s.rows[0].cells[0] === String(first);

describe('a sheet of 2,500 lines', () => {
  let app;
  let files;
  before(async () => {
    files = csvFolder();
    app = await startProgram([files.file('paging.csv', csv)], { env: GROUPED_DIGITS });
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('shows its first page with letter headers, positions and the range', async () => {
    const sheet = await waitForSheet(app, (s) => startsAt(1)(s) && s.total === '全 2,500 件', 'the first page');
    assert.deepEqual(sheet.headers, ['A', 'B', 'C']);
    assert.deepEqual(sheet.rows[0], { header: '1', cells: ['1', 'name 1', '10'] });
    assert.deepEqual(sheet.rows[1], { header: '2', cells: ['2', 'name 2', '20'] });
    assert.equal(sheet.range, '1-1,000件');
    await app.screenshot('sheet-view-first-page');
  });

  it('pages forward, to the last page, back and to the start', async () => {
    await waitForSheet(app, startsAt(1), 'the first page');
    const steps = [
      ['pagination-next', 1001, '1,001-2,000件'],
      ['pagination-end', 1501, '1,501-2,500件'],
      ['pagination-prev', 501, '501-1,500件'],
      ['pagination-start', 1, '1-1,000件'],
    ];
    for (const [button, first, range] of steps) {
      await toolbar(app, button);
      const sheet = await waitForSheet(app, startsAt(first), `the page from line ${first}`);
      assert.equal(sheet.range, range, button);
      assert.equal(sheet.rows[0].header, first.toLocaleString('en-US'), button);
    }
  });

  it('disables next on the last page, and previous on the first', async () => {
    await toolbar(app, 'pagination-end');
    await waitForSheet(app, startsAt(1501), 'the last page');
    const enabled = () =>
      app.run(`return ['pagination-prev', 'pagination-next'].map((id) => !document.getElementById(id).disabled);`);
    assert.deepEqual(await enabled(), [true, false]);
    await toolbar(app, 'pagination-start');
    await waitForSheet(app, startsAt(1), 'the first page');
    assert.deepEqual(await enabled(), [false, true]);
  });

  it('keeps its toolbar, headers and row headers in view at the window size', async () => {
    await waitForSheet(app, startsAt(1), 'the first page');
    const boxes = await app.run(`
      const box = (el) => { const r = el.getBoundingClientRect(); return {top: r.top, bottom: r.bottom, left: r.left, right: r.right, width: r.width, height: r.height}; };
      const view = document.querySelector('[data-testid="sheet-view"]');
      return {
        toolbar: box(view.querySelector('.sheet-toolbar')),
        grid: box(view.querySelector('.sheet-grid')),
        exportButton: box(document.getElementById('file-export')),
        corner: box(view.querySelector('.ht_clone_top_left_corner .htCore thead th') ?? view),
        firstRowHeader: box(view.querySelector('.ht_clone_left .htCore tbody th')),
        window: {width: innerWidth, height: innerHeight},
      };`);
    assert.equal(boxes.toolbar.height, 48);
    assert.equal(boxes.grid.top, boxes.toolbar.bottom);
    assert.equal(boxes.grid.height, boxes.window.height - 100);
    assert.ok(boxes.exportButton.right <= boxes.window.width, JSON.stringify(boxes));
    assert.equal(boxes.firstRowHeader.width, 100);
    const sheet = await readSheet(app);
    assert.deepEqual(sheet.headers, ['A', 'B', 'C']);
    await app.screenshot('sheet-view-toolbar');
  });
});
