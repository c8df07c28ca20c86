// The main window end to end: the welcome screen, the sheet tabs and their notices, the blank
// sheet, the quick save, the storage mode and an import that fails.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { By, Key } from 'selenium-webdriver';

import { csvFolder, startProgram } from '../harness.mjs';
import { screenshot } from '../page_looks.mjs';

// What the page shows, each read from its document in one go.
const TABS = `return [...document.querySelectorAll('.sheet-tab-nav .nav-link')].map((a) => ({
  table: a.dataset.table,
  label: a.querySelector('.sheet-tab-label')?.textContent,
  active: a.classList.contains('active'),
  loading: a.querySelector('.spinner') !== null }));`;
const NOTICES = `return [...document.querySelectorAll('.toast')].map((t) => ({
  header: t.querySelector('.toast-header').textContent.trim(),
  body: t.querySelector('.toast-body').textContent.trim() }));`;
const SWITCH = `const input = document.getElementById('custom-toggle-switch');
  return input && {
    label: document.querySelector('label[for="custom-toggle-switch"]').textContent,
    checked: input.checked, disabled: input.disabled };`;
const SCREEN = `const welcome = document.querySelector('.welcome-area');
  return {
    welcome: welcome !== null,
    theme: welcome?.dataset.bsTheme ?? null,
    overlay: document.querySelector('.loading-overlay') !== null,
    dialog: document.querySelector('.modal, .modal-backdrop') !== null };`;

const tabs = (app) => app.run(TABS);
const notices = (app) => app.run(NOTICES);
const modeSwitch = (app) => app.run(SWITCH);
const screen = (app) => app.run(SCREEN);

// Waits until `read` gives a value that `test` accepts; returns that value.
function until(app, read, test, what) {
  return app.waitFor(async () => {
    const value = await read(app);
    return test(value) && value;
  }, what);
}

const idle = (s) => !s.overlay && !s.dialog;

// Clicks the element that `find` gives as soon as nothing covers it: the busy layer of the
// sheet view comes and goes while the view fetches its rows. With `done`, clicks again until
// `done()` holds, for a click that landed on a layer that came up just after the check.
function click(app, find, what, done = null) {
  let clicked = false;
  return app.waitFor(async () => {
    if (done ? await done() : clicked) return true;
    const element = await find();
    if (!element) return false;
    try {
      await element.click();
      clicked = true;
    } catch (e) {
      if (e.name !== 'ElementClickInterceptedError') throw e;
    }
    return !done && clicked;
  }, `a click on ${what}`);
}

const dialogShown = (app) => app.run("return document.querySelector('.modal.show') !== null;");

const byCss = (app, css) => async () => (await app.driver.findElements(By.css(css)))[0];

// Clicks a tab's close mark until the tab has gone; a second invoke_remove of a sheet already
// closed fails and changes nothing.
function closeTab(app, table) {
  const tab = `.nav-link[data-table="${table}"]`;
  return click(app, byCss(app, `${tab} .sheet-tab-close`), `the close mark of ${table}`, () =>
    app.run('return document.querySelector(arguments[0]) === null;', tab),
  );
}

// Clicks the button of the dialog on screen whose text holds `text`.
function clickDialogButton(app, text) {
  const find = () =>
    app.run(
      `return [...document.querySelectorAll('.modal.show button')]
         .find((b) => b.textContent.includes(arguments[0])) ?? null;`,
      text,
    );
  return click(app, find, `the dialog button "${text}"`);
}

describe('started with two CSV files', () => {
  let app;
  let files;
  before(async () => {
    files = csvFolder();
    // Named pipes: their import waits for a writer that never comes, so both sheets stay
    // loading until the test itself sends their emit-open.
    const paths = ['first.csv', 'second-with-a-long-name.csv'].map((name) => {
      const p = path.join(files.dir, name);
      execFileSync('mkfifo', [p]);
      return p;
    });
    app = await startProgram(paths);
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('shows both in argument order, the first active, each loading until its emit-open', async () => {
    const shown = await until(app, tabs, (t) => t.length === 2, 'two tabs');
    assert.deepEqual(
      shown.map((t) => [t.label, t.active, t.loading]),
      [
        ['first.csv', true, true],
        ['second-wi....csv', false, true],
      ],
    );
    assert.deepEqual(await notices(app), [
      { header: '読み込み中...', body: 'first.csv' },
      { header: '読み込み中...', body: 'second-with-a-long-name.csv' },
    ]);
    assert.equal((await modeSwitch(app)).disabled, true);
    await until(app, screen, idle, 'the start-up overlay to go');
    await screenshot(app, 'tabs-loading');

    const [first, second] = shown.map((t) => t.table);
    assert.equal(
      (await app.invoke('test:emit_from_worker', { event: 'emit-open', payloads: [second] })).ok,
      true,
    );
    const half = await until(app, tabs, (t) => !t[1].loading, 'the second sheet loaded');
    assert.deepEqual(
      half.map((t) => [t.active, t.loading]),
      [
        [true, true],
        [false, false],
      ],
    );
    assert.deepEqual(await notices(app), [{ header: '読み込み中...', body: 'first.csv' }]);
    assert.equal((await modeSwitch(app)).disabled, true, 'one sheet still loads');

    // An emit-open for no listed sheet changes nothing.
    await app.invoke('test:emit_from_worker', {
      event: 'emit-open',
      payloads: ['Tnowhere0', first],
    });
    await until(app, tabs, (t) => !t[0].loading, 'the first sheet loaded');
    assert.deepEqual(await notices(app), []);
    assert.equal((await modeSwitch(app)).disabled, false);
    assert.deepEqual(
      (await tabs(app)).map((t) => t.table),
      [first, second],
    );
  });
});

describe('closing sheets', () => {
  let app;
  let files;
  before(async () => {
    files = csvFolder();
    app = await startProgram(['a.csv', 'b.csv', 'c.csv'].map((n) => files.file(n)));
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('keeps the shown sheet, then shows the next, then brings the welcome screen back', async () => {
    const shown = await until(
      app,
      tabs,
      (t) => t.length === 3 && t.every((x) => !x.loading),
      'three imported sheets',
    );
    const [a, b, c] = shown.map((t) => t.table);
    const state = async () => (await tabs(app)).map((t) => [t.label, t.active]);

    await closeTab(app, b);
    assert.deepEqual(await state(), [
      ['a.csv', true],
      ['c.csv', false],
    ]);

    await closeTab(app, a);
    assert.deepEqual(await state(), [['c.csv', true]]);
    const info = await app.invoke('invoke_info', { table: a });
    assert.equal(info.ok, false, 'the closed sheet is dropped from the store');

    await closeTab(app, c);
    const back = await until(app, screen, (s) => s.welcome, 'the welcome screen');
    assert.equal(back.welcome, true);
    assert.deepEqual(await tabs(app), []);
  });
});

describe('with one imported sheet', () => {
  let app;
  let files;
  let sheet;
  before(async () => {
    files = csvFolder();
    app = await startProgram([files.file('people.csv', 'name,n\n"山田, 太郎",1\n')]);
    [sheet] = await until(app, tabs, (t) => t.length === 1 && !t[0].loading, 'the sheet loaded');
    await until(app, screen, idle, 'the start-up overlay to go');
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('adds a blank sheet from the dialog at the end, loaded, without showing it', async () => {
    await click(app, byCss(app, 'button[aria-label="新しいシートを追加"]'), 'the add button', () =>
      dialogShown(app),
    );
    await clickDialogButton(app, '作成');
    const shown = await until(app, tabs, (t) => t.length === 2, 'the blank sheet');
    assert.deepEqual(
      shown.map((t) => [t.label, t.active, t.loading]),
      [
        ['people.csv', true, false],
        ['新しいシート (5列×100行)', false, false],
      ],
    );
    const info = await app.invoke('invoke_info', { table: shown[1].table });
    assert.deepEqual(info.value?.total, 100);
    assert.equal(info.value?.columns.length, 5);
    await until(app, screen, idle, 'the dialog to close');
  });

  it('writes the shown sheet on Control+S as UTF-8 with a mark, every field quoted, CR LF', async () => {
    const out = path.join(files.dir, 'saved.csv');
    await app.setDialogAnswers([out]);
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
    const expected = Buffer.concat([
      Buffer.from([0xef, 0xbb, 0xbf]),
      Buffer.from('"name","n"\r\n"山田, 太郎","1"\r\n'),
    ]);
    const written = await app
      .waitFor(
        async () =>
          fs.existsSync(out) && fs.readFileSync(out).equals(expected) && fs.readFileSync(out),
        'the saved file',
      )
      .catch((e) => {
        throw new Error(
          `${e.message}; file: ${fs.existsSync(out) ? fs.readFileSync(out).toString('hex') : 'none'}`,
        );
      });
    assert.deepEqual(written, expected);
  });

  it('moves the store to a file and back, the switch following each move', async () => {
    const db = path.join(files.dir, 'store.sqlite');
    const switchTo = async (button, answers) => {
      if (answers) await app.setDialogAnswers(answers);
      await click(app, byCss(app, '#custom-toggle-switch'), 'the mode switch', () =>
        dialogShown(app),
      );
      await clickDialogButton(app, button);
      return until(app, screen, idle, 'the switch to end');
    };
    assert.deepEqual(await modeSwitch(app), {
      label: 'インメモリー',
      checked: false,
      disabled: false,
    });

    await switchTo('ファイルベースに切り替え', [null]);
    assert.deepEqual(await modeSwitch(app), {
      label: 'インメモリー',
      checked: false,
      disabled: false,
    });
    assert.equal(fs.existsSync(db), false);

    await switchTo('ファイルベースに切り替え', [db]);
    await until(app, modeSwitch, (s) => s.checked, 'the file-based mode');
    assert.deepEqual(await modeSwitch(app), {
      label: 'ファイルベース',
      checked: true,
      disabled: false,
    });
    assert.equal(fs.readFileSync(db).subarray(0, 16).toString('latin1'), 'SQLite format 3\0');
    const info = await app.invoke('invoke_info', { table: sheet.table });
    assert.equal(info.value?.total, 2, 'the sheet moved with the store');

    await switchTo('インメモリーに切り替え');
    await until(app, modeSwitch, (s) => !s.checked, 'the in-memory mode');
    assert.deepEqual(await modeSwitch(app), {
      label: 'インメモリー',
      checked: false,
      disabled: false,
    });
    assert.equal((await app.invoke('invoke_info', { table: sheet.table })).value?.total, 2);
  });
});

describe('started without files', () => {
  let app;
  let files;
  before(async () => {
    files = csvFolder();
    app = await startProgram();
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('shows the welcome screen in the light theme', async () => {
    const s = await until(app, screen, (x) => x.welcome && idle(x), 'the welcome screen');
    assert.deepEqual(s, { welcome: true, theme: 'light', overlay: false, dialog: false });
    assert.deepEqual(await notices(app), []);
    await screenshot(app, 'welcome-light', { steady: true });
  });

  it('shows a notice when a file from the open dialog fails to import', async () => {
    // A folder opens but cannot be read as a file.
    const folder = path.join(files.dir, 'not-a-file');
    fs.mkdirSync(folder);
    await app.setDialogAnswers([[folder]]);
    const open = async () =>
      (await app.driver.findElements(By.xpath("//button[contains(., 'ファイルを開く')]")))[0];
    await click(app, open, 'the open button');
    const shown = await until(
      app,
      notices,
      (n) => n.some((x) => x.header === '読み込みエラー'),
      'the error notice',
    );
    assert.equal(shown.length, 1, JSON.stringify(shown));
    assert.match(shown[0].body, /^not-a-file.+/);
    const [tab] = await tabs(app);
    assert.deepEqual([tab.label, tab.active, tab.loading], ['not-a-file', true, false]);
    assert.equal(
      (await modeSwitch(app)).disabled,
      false,
      'a failed import does not block the switch',
    );
    await screenshot(app, 'import-error');
  });
});

describe('started in the dark theme', () => {
  let app;
  before(async () => {
    app = await startProgram([], { env: { GTK_THEME: 'Adwaita:dark' } });
  });
  after(async () => app?.quit());

  it('shows the welcome screen in the dark theme', async () => {
    const s = await until(app, screen, (x) => idle(x) && x.welcome, 'the welcome screen');
    assert.equal(s.theme, 'dark');
    await screenshot(app, 'welcome-dark', { steady: true });
  });
});
