// The notices at the bottom right (sheets still loading, imports that failed) in the real
// program's 800 × 600 window, in both themes: they stand over the sheet and the tab strip, but
// under every dialog, whose confirming button sits just where they do.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { csvFolder, startProgram } from '../harness.mjs';
import { clickAt, dialogButton, noDialog, screenshot, setValue, sheetReady, sheetsRead, shownDialog, wideCsv } from '../page_looks.mjs';

// The notices on screen, top to bottom: their header and their box.
const NOTICES = `return [...document.querySelectorAll('.page-notices .toast.show')].map((t) => {
  const r = t.getBoundingClientRect();
  return { header: t.querySelector('.toast-header').textContent.trim(),
           box: [r.left, r.top, r.right, r.bottom] };
});`;

const overlaps = (a, b) => a[0] < b[2] && b[0] < a[2] && a[1] < b[3] && b[1] < a[3];

for (const theme of ['light', 'dark']) {
  describe(`notices and dialogs in the ${theme} theme`, () => {
    let app;
    let files;
    let fifo;
    const notices = () => app.run(NOTICES);
    const headers = async () => (await notices()).map((n) => n.header);
    const tabCount = () => app.run(`return document.querySelectorAll('.sheet-tab-nav .nav-link').length;`);

    // Confirms the shown dialog with one pointer click at the centre of its button, which the
    // notices would cover if they stood over the dialog.
    async function confirm(text, shot) {
      const button = await dialogButton(app, text);
      const box = await app.run(
        `const r = arguments[0].getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];`,
        button,
      );
      const shown = await notices();
      assert.ok(
        shown.some((n) => overlaps(n.box, box)),
        `a notice lies where "${text}" is: ${JSON.stringify({ box, shown })}`,
      );
      assert.deepEqual([...new Set(shown.map((n) => n.header))].sort(), ['読み込みエラー', '読み込み中...']);
      if (shot) await screenshot(app, shot);
      await clickAt(app, button);
    }

    before(async () => {
      files = csvFolder();
      // Folders open but cannot be read as files: each ends in a failure notice. The first is
      // given with a trailing slash, as a shell's completion gives a folder; its tab lies left of
      // the notices.
      const folders = ['名前', 'フォルダ.csv', 'フォルダ2.csv'].map((name) => {
        const p = path.join(files.dir, name);
        fs.mkdirSync(p);
        return p;
      });
      folders[0] += '/';
      // A named pipe: its import waits for a writer that never comes, so it stays loading.
      fifo = path.join(files.dir, 'loading.csv');
      execFileSync('mkfifo', [fifo]);
      app = await startProgram(
        [files.file('fruits.csv', wideCsv(8, 40)), ...folders],
        theme === 'dark' ? { env: { GTK_THEME: 'Adwaita:dark' } } : {},
      );
      await sheetsRead(app, 4);
      await sheetReady(app);
      await app.waitFor(async () => (await notices()).length === 3, 'three failure notices');
    });
    after(async () => {
      await app?.quit();
      files?.remove();
    });

    it('names a folder given as 名前/ by its last name in its tab, tooltip, the switcher and its notice', async () => {
      const tab = (await app.driver.findElements(By.css('.sheet-tab-nav .nav-link')))[1];
      assert.equal(await app.run(`return arguments[0].textContent;`, tab), '名前');
      await app.driver.actions().move({ origin: await tab.findElement(By.css('.sheet-tab-label')) }).perform();
      const tip = await app.waitFor(() => app.run(`return document.querySelector('.tooltip.show')?.textContent;`), 'the tab tooltip');
      assert.equal(tip, '名前');
      await screenshot(app, `notices-${theme}-folder-tooltip`);
      await clickAt(app, await app.driver.findElement(By.css('.sheet-switcher-toggle')));
      await app.waitFor(() => app.run(`return !!document.querySelector('.sheet-switcher-menu.show');`), 'the switcher');
      const items = await app.run(`return [...document.querySelectorAll('.sheet-switcher-menu .dropdown-item')].map((i) => i.textContent);`);
      assert.deepEqual(items, ['fruits.csv', '名前', 'フォルダ.csv', 'フォルダ2.csv']);
      // The failures arrive in any order; each notice names its folder over the system's text.
      const bodies = await app.run(`return [...document.querySelectorAll('.page-notices .toast.show .toast-body')]
        .map((b) => [...b.children].map((c) => c.textContent));`);
      assert.deepEqual(bodies.sort(), [['フォルダ.csv', 'Is a directory'], ['フォルダ2.csv', 'Is a directory'], ['名前', 'Is a directory']]);
      await screenshot(app, `notices-${theme}-folder-name`);
      await clickAt(app, await app.driver.findElement(By.css('.sheet-switcher-toggle')));
      await app.waitFor(() => app.run(`return !document.querySelector('.sheet-switcher-menu.show');`), 'the switcher to close');
    });

    it('lets the storage-mode switch be confirmed through the notices', async () => {
      // The switch is off while a sheet loads: the file is dropped once the dialog shows.
      await clickAt(app, await app.driver.findElement(By.id('custom-toggle-switch')));
      await shownDialog(app);
      const dropped = await app.invoke('test:emit_from_worker', {
        event: 'orvel-file-drop',
        payloads: [{ paths: [fifo] }],
      });
      assert.equal(dropped.ok, true);
      await app.waitFor(async () => (await headers()).includes('読み込み中...'), 'the loading notice');
      await app.setDialogAnswers([path.join(files.dir, 'store.sqlite')]);
      await confirm('ファイルベースに切り替え', `notices-${theme}-mode-switch`);
      await app.waitFor(
        () => app.run(`return document.querySelector('.status-bar').textContent.includes('ファイルベース') &&
                              !document.querySelector('.loading-overlay');`),
        'the file-based store',
      );
      await noDialog(app);
    });

    it('lets a blank sheet be created through the notices', async () => {
      const before = await tabCount();
      await clickAt(app, await app.driver.findElement(By.css('button[aria-label="新しいシートを追加"]')));
      await shownDialog(app);
      await confirm('作成', `notices-${theme}-new-sheet`);
      await noDialog(app);
      await app.waitFor(async () => (await tabCount()) === before + 1, 'the blank sheet');
    });

    it('lets a sort be applied through the notices', async () => {
      await sheetReady(app);
      await clickAt(app, (await app.driver.findElements(By.css('.ht_clone_top .sheet-header-filter')))[0]);
      await shownDialog(app);
      await setValue(app, '#sort-order', 'desc');
      await confirm('適用');
      await noDialog(app);
      await app.waitFor(() => app.run(`return !!document.querySelector('.ht_clone_top .fa-sort-down');`), 'the sort');
    });

    it('lets the sheet settings be applied through the notices', async () => {
      await sheetReady(app);
      await clickAt(app, await app.driver.findElement(By.id('csv-options')));
      await shownDialog(app);
      await app.run(`document.querySelector('.modal.show input[aria-label="col_2 を表示"]').click();`);
      await confirm('適用', `notices-${theme}-sheet-settings`);
      await noDialog(app);
      await app.waitFor(
        () => app.run(`return document.querySelectorAll('.ht_clone_top .sheet-header-filter').length === 7;`),
        'seven columns shown',
      );
    });

    it('lets an export be started through the notices', async () => {
      await sheetReady(app);
      const out = path.join(files.dir, 'out.csv');
      await app.setDialogAnswers([out]);
      await clickAt(app, await app.driver.findElement(By.id('file-export')));
      await shownDialog(app);
      await confirm('エクスポート', `notices-${theme}-export`);
      await app.waitFor(() => fs.existsSync(out) && fs.readFileSync(out, 'utf8').includes('v39_8'), 'the exported file');
    });

    it('shows the notices over the sheet and the tab strip while no dialog is open', async () => {
      await noDialog(app);
      await app.waitFor(() => app.run(`return !document.querySelector('.loading-overlay');`), 'no busy layer');
      const strip = await app.run(
        `const r = document.querySelector('.sheet-tab-nav-wrapper').getBoundingClientRect(); return [r.left, r.top, r.right, r.bottom];`,
      );
      const shown = (await notices()).filter((n) => n.header !== '処理中...');
      assert.equal(shown.length, 4, JSON.stringify(shown));
      const lowest = shown[shown.length - 1];
      assert.ok(overlaps(lowest.box, strip), `the lowest notice reaches over the tab strip: ${JSON.stringify([lowest, strip])}`);
      // Each notice's centre, and the lowest one where it lies over the strip, are the notice.
      const points = shown.map((n) => [(n.box[0] + n.box[2]) / 2, (n.box[1] + n.box[3]) / 2]);
      points.push([(lowest.box[0] + lowest.box[2]) / 2, (Math.max(lowest.box[1], strip[1]) + Math.min(lowest.box[3], strip[3])) / 2]);
      const onTop = await app.run(
        `return arguments[0].map(([x, y]) => !!document.elementFromPoint(x, y)?.closest('.page-notices .toast'));`,
        points,
      );
      assert.deepEqual(onTop, points.map(() => true));
      await screenshot(app, `notices-${theme}-no-dialog`);
    });
  });
}
