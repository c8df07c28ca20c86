// Editing a sheet in the grid and committing, in the real program; what reached the store is
// read back with invoke_select through the page's bridge.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { Key } from 'selenium-webdriver';

import { csvFolder, startProgram } from '../harness.mjs';
import { GROUPED_DIGITS, cell, clickCell, fresh, menu, readSheet, select, selectRange, toolbar, typeInto, waitForSheet } from '../sheet_grid.mjs';

const LINES = 30;
const csv = Array.from({ length: LINES }, (_, i) => `${i + 1},name ${i + 1},${(i + 1) * 10}\n`).join('');

// The grid row whose first cell reads `first`.
const rowOf = (sheet, first) => sheet.rows.findIndex((r) => r.cells[0] === first);

describe('editing a sheet and committing', () => {
  let app;
  let files;
  let table;

  const shown = () => waitForSheet(app, (s) => s.rows[0].cells[0] === '1', 'the sheet');
  const commitButtonEnabled = () => app.run(`return !document.getElementById('sql-update').disabled;`);
  // Commits and waits for the page fetched after it.
  const commit = async () => {
    await toolbar(app, 'sql-update');
    await app.waitFor(async () => !(await commitButtonEnabled()), 'the commit to finish');
    return shown();
  };
  const stored = async () => (await select(app, table, {})).data;

  before(async () => {
    files = csvFolder();
    app = await startProgram([files.file('edit.csv', csv)], { env: GROUPED_DIGITS });
    table = (await shown()).table;
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('offers the grid menu with its ten items in order', async () => {
    await shown();
    await fresh(async () => app.driver.actions().contextClick(await cell(app, 1, 1)).perform());
    const items = await app.waitFor(
      () =>
        app.run(`const menu = document.querySelector('.htContextMenu');
                 if (!menu || menu.offsetParent === null && getComputedStyle(menu).display === 'none') return null;
                 const rows = [...menu.querySelectorAll('.ht_master .htCore tbody td')];
                 return rows.length ? rows.map((td) => td.classList.contains('htSeparator') ? '---' : td.textContent) : null;`),
      'the grid menu',
    );
    assert.deepEqual(items, [
      '切り取り', 'コピー', '貼り付け', '---', '行を上に挿入', '行を下に挿入', '---', '行を削除', '---',
      '元に戻す', 'やり直し',
    ]);
    await app.screenshot('sheet-view-menu');
    await clickCell(app, 0, 0);
    await app.waitFor(
      () =>
        app.run(`const m = document.querySelector('.htContextMenu');
                 return !m || getComputedStyle(m).display === 'none' || !m.querySelector('td');`),
      'the menu to close',
    );
  });

  it('commits an edited cell with its number shadow', async () => {
    await shown();
    assert.equal(await commitButtonEnabled(), false);
    await typeInto(app, 2, 2, '42.5');
    assert.equal(await commitButtonEnabled(), true);
    await app.screenshot('sheet-view-edited');
    const page = await commit();
    assert.deepEqual(page.rows[2], { header: '3', cells: ['3', 'name 3', '42.5'] });

    assert.deepEqual((await stored())[2], ['3', 'name 3', '42.5']);
    const byShadow = (value) =>
      select(app, table, { filters: [{ column: 'col_3_real', operator: '=', value }] });
    const now = await byShadow('42.5');
    assert.deepEqual(now.data, [['3', 'name 3', '42.5']]);
    assert.equal(now.ordinals[0], 3);
    assert.deepEqual((await byShadow('30')).data, []);
  });

  it('does not send an edit undone before the commit', async () => {
    await shown();
    await typeInto(app, 4, 1, 'kept');
    await typeInto(app, 5, 1, 'undone');
    await clickCell(app, 0, 0);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('z').keyUp(Key.CONTROL).perform();
    await app.waitFor(async () => (await readSheet(app)).rows[5].cells[1] === 'name 6', 'the undo');
    await commit();
    const data = await stored();
    assert.deepEqual(data[4], ['5', 'kept', '50']);
    assert.deepEqual(data[5], ['6', 'name 6', '60']);
  });

  it('inserts two rows above a row, both in place, with the text typed into the second', async () => {
    const sheet = await shown();
    const at = rowOf(sheet, '8');
    await selectRange(app, at, 0, at + 1, 0);
    await menu(app, at, 0, '行を上に挿入');
    const inserted = await waitForSheet(app, (s) => s.rows[at].header === '[new]', 'the new rows');
    assert.deepEqual(
      inserted.rows.slice(at - 1, at + 3).map((r) => r.header),
      ['7', '[new]', '[new]', '8'],
    );
    await typeInto(app, at + 1, 1, 'second');
    const page = await commit();
    assert.deepEqual(
      page.rows.slice(at - 1, at + 3).map((r) => [r.header, ...r.cells]),
      [
        ['7', '7', 'name 7', '70'],
        ['8', '', '', ''],
        ['9', '', 'second', ''],
        ['10', '8', 'name 8', '80'],
      ],
    );
    const data = await stored();
    assert.equal(data.length, LINES + 2);
    assert.deepEqual(data.slice(at - 1, at + 3), [
      ['7', 'name 7', '70'],
      ['', '', ''],
      ['', 'second', ''],
      ['8', 'name 8', '80'],
    ]);
  });

  it('deletes the selected rows', async () => {
    const sheet = await shown();
    const before = (await select(app, table, {})).data.length;
    const at = rowOf(sheet, '15');
    await selectRange(app, at, 0, at + 1, 2);
    await menu(app, at, 0, '行を削除');
    await app.waitFor(async () => (await readSheet(app)).rows[at].cells[0] === '17', 'the rows to leave the grid');
    await commit();
    const answer = await select(app, table, {});
    assert.equal(answer.data.length, before - 2);
    assert.equal(answer.total, before - 2);
    const firsts = answer.data.map((r) => r[0]);
    assert.ok(!firsts.includes('15') && !firsts.includes('16'), firsts.join());
    assert.deepEqual(firsts.slice(firsts.indexOf('14'), firsts.indexOf('14') + 2), ['14', '17']);
  });

  it('pastes the clipboard cell by cell from the selected cell', async () => {
    const sheet = await shown();
    const r = await app.invoke('test:set_clipboard', { text: "p1\tit's \"x\"\r\n\nq1\tq2\n" });
    assert.equal(r.ok, true, r.error);
    const at = rowOf(sheet, '11');
    await clickCell(app, at, 1);
    await menu(app, at, 1, '貼り付け');
    await app.waitFor(async () => (await readSheet(app)).rows[at + 1].cells[2] === 'q2', 'the pasted cells');
    await commit();
    const data = await stored();
    const row = data.findIndex((d) => d[0] === '11');
    assert.deepEqual(data.slice(row, row + 2), [
      ['11', 'p1', 'it\'s "x"'],
      ['12', 'q1', 'q2'],
    ]);
  });
});
