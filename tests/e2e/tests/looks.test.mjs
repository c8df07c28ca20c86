// The page as it looks in the real program's default 800 × 600 window, in the light and the dark
// theme: readable menus and header buttons, the grid's scroll bars always shown, dialogs whose
// buttons stay in sight, and a screenshot of every dialog and menu (under the artifacts folder)
// to look at.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { csvFolder, startProgram } from '../harness.mjs';
import {
  clickAt,
  contrast,
  countPixels,
  decodePng,
  dialogButton,
  inSight,
  noDialog,
  sheetReady,
  sheetsRead,
  shownDialog,
  steadyScreenshot,
  wideCsv,
} from '../page_looks.mjs';

const READABLE = 4.5;

// A colour as the emoji font draws it, which a missing glyph's box never is.
const colourful = ([r, g, b]) => Math.max(r, g, b) - Math.min(r, g, b) >= 80;
// The grey of a scroll bar's thumb (within a little of it).
const THUMB = [173, 181, 189];
const thumbGrey = (px) => px.every((v, i) => Math.abs(v - THUMB[i]) <= 12);

// Both the title and the confirming button of the shown dialog are in sight, unscrolled.
async function assertFits(app, confirm) {
  const scrolled = await app.run(
    `const m = document.querySelector('.modal.show');
     return m.scrollTop + (m.querySelector('.modal-body')?.scrollTop ?? 0);`,
  );
  assert.equal(scrolled, 0, 'the dialog is shown from its top');
  for (const [what, el] of [
    ['title', await app.driver.findElement(By.css('.modal.show .modal-title'))],
    [confirm, await dialogButton(app, confirm)],
  ]) {
    const seen = await inSight(app, el);
    assert.ok(seen.inside && seen.onTop, `${what} in sight: ${JSON.stringify(seen)}`);
  }
}

// A menu's active item stands out from the others, and both are readable.
function assertMarked(active, other) {
  assert.notEqual(active.bg, other.bg, `the active item keeps a look of its own: ${JSON.stringify([active, other])}`);
  assert.ok(active.ratio >= READABLE, `active item ${JSON.stringify(active)}`);
  assert.ok(other.ratio >= READABLE, `other item ${JSON.stringify(other)}`);
}

async function closeDialog(app) {
  await clickAt(app, await dialogButton(app, 'キャンセル'));
  await noDialog(app);
}

for (const theme of ['light', 'dark']) {
  describe(`the page at 800 × 600 in the ${theme} theme`, () => {
    let app;
    let files;
    before(async () => {
      files = csvFolder();
      app = await startProgram(
        [files.file('fruits.csv', wideCsv(8, 40)), files.file('second.csv', wideCsv(3, 5))],
        theme === 'dark' ? { env: { GTK_THEME: 'Adwaita:dark' } } : {},
      );
      await sheetsRead(app, 2);
      await sheetReady(app);
      assert.equal(
        await app.run(`return document.querySelector('[data-bs-theme]').dataset.bsTheme;`),
        theme,
      );
    });
    after(async () => {
      await app?.quit();
      files?.remove();
    });

    it('runs in the default window of 800 × 575 page pixels', async () => {
      assert.deepEqual(await app.run('return [innerWidth, innerHeight];'), [800, 575]);
    });

    it("shows the switcher's active sheet readably", async () => {
      await clickAt(app, await app.driver.findElement(By.css('.sheet-switcher-toggle')));
      await app.waitFor(() => app.run(`return !!document.querySelector('.sheet-switcher-menu.show');`), 'the switcher');
      const active = await contrast(app, '.sheet-switcher-menu.show .dropdown-item.active');
      const other = await contrast(app, '.sheet-switcher-menu.show .dropdown-item:not(.active)');
      await steadyScreenshot(app, `looks-${theme}-switcher`);
      await clickAt(app, await app.driver.findElement(By.css('.sheet-switcher-toggle')));
      assertMarked(active, other);
    });

    it("shows the column headers' buttons readably on the light grid", async () => {
      // a sorted column shows its sort button too
      await clickAt(app, (await app.driver.findElements(By.css('.ht_clone_top .sheet-header-filter')))[0]);
      await shownDialog(app);
      await app.run(`const el = document.getElementById('sort-order');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, 'asc');
        el.dispatchEvent(new Event('change', { bubbles: true }));`);
      await clickAt(app, await dialogButton(app, '適用'));
      await noDialog(app);
      await app.waitFor(() => app.run(`return !!document.querySelector('.ht_clone_top .sheet-header-sort i');`), 'the sort icon');
      await sheetReady(app);
      const filter = await contrast(app, '.ht_clone_top .sheet-header-filter i');
      const sort = await contrast(app, '.ht_clone_top .sheet-header-sort i');
      const name = await contrast(app, '.ht_clone_top thead th .w-100');
      await steadyScreenshot(app, `looks-${theme}-grid`);
      for (const [what, c] of [['filter', filter], ['sort', sort], ['name', name]]) {
        assert.ok(c.ratio >= READABLE, `${what} ${JSON.stringify(c)}`);
      }
    });

    it('shows both scroll bars of a grid larger than the window, the pointer away from them', async () => {
      await sheetReady(app);
      await app.driver.actions().move({ x: 200, y: 300 }).perform();
      const holder = await app.run(
        `const r = document.querySelector('.ht_master .wtHolder').getBoundingClientRect();
         return [r.left, r.top, r.right, r.bottom];`,
      );
      const [left, top, right, bottom] = holder;
      assert.deepEqual([right, bottom], [800, 523], 'the grid reaches the window edge and the tab strip');
      const png = decodePng(fs.readFileSync(await steadyScreenshot(app, `looks-${theme}-scroll-bars`)));
      // Along the middle of each bar its thumb shows; the column headers, which start at the
      // grid's top, leave the bar uncovered.
      const vertical = countPixels(png, [right - 7, top, right - 5, bottom - 12], thumbGrey);
      const horizontal = countPixels(png, [left + 100, bottom - 7, right - 12, bottom - 5], thumbGrey);
      assert.ok(vertical >= 2 * 24, `the vertical thumb: ${vertical} pixels`);
      assert.ok(horizontal >= 2 * 24, `the horizontal thumb: ${horizontal} pixels`);
    });

    it('keeps the storage-mode switch in sight, with its notice in bold and its emoji drawn', async () => {
      await clickAt(app, await app.driver.findElement(By.id('custom-toggle-switch')));
      await shownDialog(app);
      const shot = await steadyScreenshot(app, `looks-${theme}-mode-switch`);
      // The box of the emoji before "推奨用途", the first two code units of its header.
      const emoji = await app.run(
        `const header = [...document.querySelectorAll('.modal.show .card-header')]
           .find((h) => h.textContent.includes('推奨用途'));
         const text = [...header.childNodes].find((n) => n.nodeType === 3 && n.data.startsWith('📋'));
         const range = document.createRange();
         range.setStart(text, 0);
         range.setEnd(text, 2);
         const r = range.getBoundingClientRect();
         return [r.left, r.top, r.right, r.bottom];`,
      );
      const drawn = countPixels(decodePng(fs.readFileSync(shot)), emoji, colourful);
      assert.ok(drawn >= 20, `the emoji in colour at ${emoji.map(Math.round)}: ${drawn} pixels`);
      await assertFits(app, 'ファイルベースに切り替え');
      const weight = await app.run(
        `return Number(getComputedStyle(document.querySelector('.modal.show .alert-warning strong')).fontWeight);`,
      );
      assert.ok(weight >= 700, `"重要:" at weight ${weight}`);
      await closeDialog(app);
    });

    it('keeps "適用" of the sheet settings in sight', async () => {
      await clickAt(app, await app.driver.findElement(By.id('csv-options')));
      await shownDialog(app);
      await steadyScreenshot(app, `looks-${theme}-sheet-settings`);
      await assertFits(app, '適用');
      await closeDialog(app);
    });

    it('keeps "エクスポート" of the export in sight', async () => {
      await clickAt(app, await app.driver.findElement(By.id('file-export')));
      await shownDialog(app);
      await steadyScreenshot(app, `looks-${theme}-export`);
      await assertFits(app, 'エクスポート');
      await closeDialog(app);
    });

    it('keeps the buttons of the new-sheet and the sort and filter dialogs in sight', async () => {
      await clickAt(app, await app.driver.findElement(By.css('button[aria-label="新しいシートを追加"]')));
      await shownDialog(app);
      await steadyScreenshot(app, `looks-${theme}-new-sheet`);
      await assertFits(app, '作成');
      await closeDialog(app);

      await clickAt(app, (await app.driver.findElements(By.css('.ht_clone_top .sheet-header-filter')))[1]);
      await shownDialog(app);
      for (let i = 0; i < 3; i++) {
        // the button moves down with every condition: a plain click scrolls it into view
        await (await dialogButton(app, i === 0 ? '最初の条件を追加' : '条件を追加')).click();
      }
      await app.waitFor(() => app.run(`return document.querySelectorAll('.modal.show input[aria-label="値"]').length === 3;`), 'three conditions');
      await steadyScreenshot(app, `looks-${theme}-sort-filter`);
      await assertFits(app, '適用');
      await closeDialog(app);
    });

    it('shows the page-size menu with its page size marked', async () => {
      await clickAt(app, await app.driver.findElement(By.id('limit-dropdown')));
      await app.waitFor(() => app.run(`return !!document.querySelector('.sheet-toolbar .dropdown-menu.show');`), 'the menu');
      const active = await contrast(app, '.sheet-toolbar .dropdown-menu.show .dropdown-item.active');
      const other = await contrast(app, '.sheet-toolbar .dropdown-menu.show .dropdown-item:not(.active)');
      await steadyScreenshot(app, `looks-${theme}-page-size`);
      await clickAt(app, await app.driver.findElement(By.id('limit-dropdown')));
      assertMarked(active, other);
    });
  });
}
