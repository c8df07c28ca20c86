// Tooltips of the toolbar and the tab strip as a person meets them in the real program: none may
// stand in the way of the next click, after a dialog or over an open menu.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { csvFolder, startProgram } from '../harness.mjs';
import { clickAt, dialogButton, noDialog, sheetReady, sheetsRead, shownDialog, wideCsv } from '../page_looks.mjs';

// The tooltips on screen, by their text.
const shownTips = (app) =>
  app.run(`return [...document.querySelectorAll('.tooltip')].map((t) => t.textContent);`);

const nextFrames = (app) =>
  app.driver.executeAsyncScript(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );

// The filter button in sight, of the column header that lies nearest below the element `css`:
// the one a tooltip shown under that element would cover first.
async function filterButtonBelow(app, css) {
  const index = await app.run(
    `const x = (r) => (r.left + r.right) / 2;
     const at = x(document.querySelector(arguments[0]).getBoundingClientRect());
     const buttons = [...document.querySelectorAll('.ht_clone_top .sheet-header-filter')];
     let best = -1;
     buttons.forEach((b, i) => {
       const r = b.getBoundingClientRect();
       if (r.left < 0 || r.right > innerWidth) return;
       if (best < 0 || Math.abs(x(r) - at) < Math.abs(x(buttons[best].getBoundingClientRect()) - at)) best = i;
     });
     return best;`,
    css,
  );
  assert.ok(index >= 0, 'a filter button in sight');
  return (await app.driver.findElements(By.css('.ht_clone_top .sheet-header-filter')))[index];
}

describe('tooltips after a dialog and over a menu', () => {
  let app;
  let files;
  before(async () => {
    files = csvFolder();
    app = await startProgram([
      files.file('first.csv', wideCsv(6, 150)),
      files.file('second.csv', wideCsv(2, 3)),
      files.file('third.csv', wideCsv(2, 3)),
    ]);
    await sheetsRead(app, 3);
    await sheetReady(app);
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  const dialogs = [
    { opener: '#csv-options', close: '適用' },
    { opener: '#file-export', close: 'キャンセル' },
    { opener: 'button[aria-label="新しいシートを追加"]', close: 'キャンセル' },
  ];
  for (const { opener, close } of dialogs) {
    it(`takes the first click on a header's filter button after the dialog of ${opener}`, async () => {
      await clickAt(app, await app.driver.findElement(By.css(opener)));
      await shownDialog(app);
      await clickAt(app, await dialogButton(app, close));
      await noDialog(app);
      await sheetReady(app);
      await nextFrames(app);
      assert.deepEqual(await shownTips(app), [], 'no tooltip stays after the dialog');

      await clickAt(app, await filterButtonBelow(app, opener));
      const dialog = await app.waitFor(
        () => app.run(`return document.querySelector('.modal.show.sort-filter-dialog') !== null;`),
        'the sort and filter dialog from one click',
        5000,
      );
      assert.ok(dialog);
      await shownDialog(app);
      await clickAt(app, await dialogButton(app, 'キャンセル'));
      await noDialog(app);
    });
  }

  it('takes a click on "100 件" while the page-size menu is open', async () => {
    await sheetReady(app);
    await clickAt(app, await app.driver.findElement(By.id('limit-dropdown')));
    const item = await app.waitFor(async () => {
      for (const a of await app.driver.findElements(By.css('.sheet-toolbar .dropdown-menu.show .dropdown-item'))) {
        if ((await a.getText()).trim() === '100 件') return a;
      }
      return null;
    }, 'the page-size menu');
    await nextFrames(app);
    assert.deepEqual(await shownTips(app), [], 'the open menu hides its tooltip');
    await clickAt(app, item);
    await app.waitFor(
      () => app.run(`return document.getElementById('limit-dropdown').textContent.trim() === '100 件' &&
                            !document.querySelector('.sheet-toolbar .dropdown-menu.show');`),
      'the page size 100 from one click',
      5000,
    );
    await sheetReady(app);
    assert.equal(await app.run(`return document.querySelector('[data-testid="range-text"]').textContent;`), '1-100件');
  });

  it('takes a click on the lowest sheet of the open switcher', async () => {
    const active = () => app.run(`return document.querySelector('.sheet-tab-nav .nav-link.active .sheet-tab-label').textContent;`);
    const lowest = 'third.csv';
    if ((await active()) === lowest) {
      await clickAt(app, await app.driver.findElement(By.css('.sheet-tab-nav .nav-link[data-table] .sheet-tab-label')));
      await app.waitFor(async () => (await active()) !== lowest, 'another sheet active');
    }
    await clickAt(app, await app.driver.findElement(By.css('.sheet-switcher-toggle')));
    const items = await app.waitFor(async () => {
      const found = await app.driver.findElements(By.css('.sheet-switcher-menu.show .dropdown-item'));
      return found.length === 3 && found;
    }, 'the switcher menu');
    assert.equal((await items[2].getText()).trim(), lowest);
    await nextFrames(app);
    assert.deepEqual(await shownTips(app), [], 'the open switcher hides its tooltip');
    await clickAt(app, items[2]);
    await app.waitFor(
      async () => (await active()) === lowest &&
        (await app.run(`return !document.querySelector('.sheet-switcher-menu.show');`)),
      'the lowest sheet active from one click',
      5000,
    );
  });
});
