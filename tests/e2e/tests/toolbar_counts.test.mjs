// The sheet view's toolbar in the real program's 800 × 600 window, in both themes, with the
// counts that the program is for: a sheet of 1,000,001 rows at its last page, and the widest
// texts of ten-digit counts, keep the toolbar one row of 48 px with its texts whole.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { csvFolder, startProgram } from '../harness.mjs';
import { clickAt, sheetReady, sheetsRead, steadyScreenshot } from '../page_looks.mjs';
import { GROUPED_DIGITS } from '../sheet_grid.mjs';

// Runs in the page: the toolbar's box, every control and text in it, and how many lines each
// of the two texts takes.
const TOOLBAR = `
const box = (el) => { const r = el.getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom]; };
const bar = document.querySelector('.sheet-toolbar');
const items = [...bar.querySelectorAll('button, .sheet-range, .sheet-total')].map((el) => ({
  what: el.id || el.className, box: box(el) }));
const lines = (el) => { const r = document.createRange(); r.selectNodeContents(el); return r.getClientRects().length; };
const range = bar.querySelector('.sheet-range');
const total = bar.querySelector('.sheet-total');
return { bar: box(bar), width: innerWidth, items, range: range.textContent, total: total.textContent,
         lines: [lines(range), lines(total)] };`;

function assertOneRow(t) {
  assert.equal(t.bar[3] - t.bar[1], 48, 'the toolbar is 48 px high');
  assert.deepEqual(t.lines, [1, 1], `each text on one line: ${t.range} / ${t.total}`);
  const sorted = [...t.items].sort((a, b) => a.box[0] - b.box[0]);
  for (const [i, item] of sorted.entries()) {
    const [left, top, right, bottom] = item.box;
    assert.ok(top >= t.bar[1] && bottom <= t.bar[3], `${item.what} inside the bar: ${item.box}`);
    assert.ok(left >= 0 && right <= t.width, `${item.what} inside the window: ${item.box}`);
    if (i > 0) assert.ok(left >= sorted[i - 1].box[2], `${item.what} after ${sorted[i - 1].what}`);
  }
}

for (const theme of ['light', 'dark']) {
  describe(`the toolbar of a sheet of a million rows in the ${theme} theme`, () => {
    let app;
    let files;
    before(async () => {
      files = csvFolder();
      // The first line is a row like the others: 1,000,001 rows in all.
      const million = files.file('million.csv', 'n\n' + '1\n'.repeat(1000000));
      app = await startProgram([million], {
        env: { ...GROUPED_DIGITS, ...(theme === 'dark' ? { GTK_THEME: 'Adwaita:dark' } : {}) },
      });
      await sheetsRead(app, 1);
      await sheetReady(app);
    });
    after(async () => {
      await app?.quit();
      files?.remove();
    });

    it('keeps one row with the texts whole at the last page', async () => {
      // Once the file has loaded, the view reads its total and its page once more, under the
      // busy layer, which takes a click meant for the toolbar as it takes a person's: the
      // click is made again until the last page shows.
      const atEnd = () =>
        app.run(`return document.querySelector('.sheet-range').textContent === '999,002-1,000,001件';`);
      await app.waitFor(
        () => app.run(`return document.querySelector('.sheet-total').textContent === '全 1,000,001 件';`),
        'the whole total',
      );
      for (let tries = 0; tries < 5 && !(await atEnd()); tries++) {
        await sheetReady(app);
        await clickAt(app, await app.driver.findElement(By.id('pagination-end')));
        await app.waitFor(atEnd, 'the last page', 3000).catch(() => {});
      }
      assert.ok(await atEnd(), 'the last page');
      await sheetReady(app);
      const t = await app.run(TOOLBAR);
      assert.equal(t.width, 800);
      assert.equal(t.total, '全 1,000,001 件');
      assertOneRow(t);
      await steadyScreenshot(app, `toolbar-${theme}-million`);
    });

    it('keeps one row with the texts of ten-digit counts', async () => {
      // No sheet of ten billion rows is made: the widest texts of such counts are laid out in
      // the real toolbar in place of the real ones.
      await app.run(`document.querySelector('.sheet-range').textContent = '9,999,998,001-9,999,999,000件';
                     document.querySelector('.sheet-total').textContent = '全 9,999,999,000 件';`);
      assertOneRow(await app.run(TOOLBAR));
      await steadyScreenshot(app, `toolbar-${theme}-ten-digits`);
    });
  });
}
