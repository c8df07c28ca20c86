// The SQL console window in the real program: opening it from the sheet view's toolbar, runs,
// result tabs, failures, clearing, changes reaching the sheet, and outliving the main window.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { By, Key } from 'selenium-webdriver';

import { csvFolder, ORIGIN, startProgram } from '../harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// What the console page shows: the tab labels, the active one, the header badges, the grid.
const CONSOLE_STATE = `
  const text = (el) => (el ? el.textContent.replace(/\\u00a0/g, ' ') : null);
  return {
    tabs: [...document.querySelectorAll('#sql-editor-tabs .nav-link')].map(text),
    active: text(document.querySelector('#sql-editor-tabs .nav-link.active')),
    duration: text(document.querySelector('[data-testid="duration-badge"]')),
    results: text(document.querySelector('[data-testid="results-badge"]')),
    header: [...document.querySelectorAll('.console-result-header .badge')].map(text),
    grid: [...document.querySelectorAll('.result-grid .ht_master tbody tr')].map((tr) =>
      [...tr.querySelectorAll('td')].map(text)),
    busy: document.querySelector('[data-testid="loading-overlay"]') !== null,
    failure: text(document.querySelector('[data-testid="query-failure-text"]')),
    note: text(document.querySelector('[data-testid="query-failure-note"]')),
  };`;

describe('the SQL console window', () => {
  let app;
  let files;
  let mainHandle;
  let table;

  const state = () => app.run(CONSOLE_STATE);
  const editor = () => app.driver.findElement(By.css('.monaco-editor textarea'));
  const runButton = () =>
    app.driver.findElement(By.xpath("//button[contains(normalize-space(.), '実行')]"));
  // Clicks once nothing covers the element any more (the sheet's busy layers come and go).
  const clickFree = (locator) =>
    app.waitFor(async () => {
      await app.driver.findElement(locator).click();
      return true;
    }, `a free click on ${locator}`);
  const labels = async () => (await app.invoke('plugin:window|get_all_windows')).value;

  async function clickTab(prefix) {
    const tabs = await app.driver.findElements(By.css('#sql-editor-tabs .nav-link'));
    for (const t of tabs) if ((await t.getText()).startsWith(prefix)) return t.click();
    throw new Error(`no tab ${prefix}`);
  }

  // Replaces the editor's text by typing, as the user does.
  async function typeQuery(query) {
    await clickTab('SQLエディタ');
    await app.waitFor(async () => (await app.driver.findElements(By.css('.monaco-editor'))).length > 0,
      'the editor');
    // The editor's tab pane may not be shown yet: retry until its text area takes the keys.
    const area = await app.waitFor(async () => {
      const a = await editor();
      await a.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
      return a;
    }, 'the editor to take keys');
    // The editor closes quotes by itself; typing the closing quote steps over its own.
    await area.sendKeys(query);
    await app.waitFor(
      async () => (await app.run(
        "return document.querySelector('.monaco-editor .view-lines').textContent.replace(/\\u00a0/g, ' ');",
      )) === query,
      `the editor to hold ${query}`,
    );
  }

  // A screenshot once the page has painted what the checks just saw.
  async function shot(name) {
    await app.driver.executeAsyncScript(
      'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    await sleep(200);
    return app.screenshot(name);
  }

  async function waitForResults(n) {
    return app.waitFor(async () => {
      const s = await state();
      // The active result's grid is built just after its tab.
      return !s.busy && s.tabs.length === n + 1 && s.grid.length > 0 && s;
    }, `${n} result tabs`);
  }

  before(async () => {
    files = csvFolder();
    app = await startProgram([files.file('people.csv', 'name,age\nalice,30\nbob,40\n')]);
    mainHandle = await app.driver.getWindowHandle();
    await app.waitFor(async () => (await app.driver.findElements(By.id('sql-exec'))).length > 0,
      'the sheet view toolbar');
    // A click while the sheet still loads may land on the loading layer as it appears.
    await app.waitFor(() => app.run(
      `return document.querySelectorAll('.ht_master .htCore tbody tr').length > 0 &&
              !document.querySelector('.loading-overlay');`), 'the sheet');
    table = await app.run(
      "return document.querySelector('[data-testid=\"sheet-view\"]').getAttribute('data-table');");
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('opens one window however often the toolbar button is pressed', async () => {
    // Pressed again only if no window came within a few seconds: a click can be lost to a layer
    // that appears just as it lands.
    let pressed = 0;
    await app.waitFor(async () => {
      if ((await labels()).includes('editor-sql')) return true;
      if (pressed++ % 30 === 0) await clickFree(By.id('sql-exec'));
      return false;
    }, 'the console window', 60000);
    await app.driver.switchTo().window(mainHandle);
    await clickFree(By.id('sql-exec'));
    await sleep(500);
    assert.deepEqual(await labels(), ['main', 'editor-sql']);
    assert.equal((await app.driver.getAllWindowHandles()).length, 2);
    assert.deepEqual(await app.invoke('plugin:window|title', { label: 'editor-sql' }), {
      ok: true,
      value: 'CSV Orvel v0.6.1 - SQL Editor',
    });
    await app.switchToWindow('/editor/sql');
    await app.waitForPage('/editor/sql');
    await app.waitFor(async () => (await app.driver.findElements(By.css('.monaco-editor'))).length > 0,
      'the editor');
    assert.equal(await runButton().then((b) => b.isEnabled()), false);
  });

  it('shows every value of an answer as text, with its size', async () => {
    await typeQuery("SELECT 1, NULL, 2.5, 'a', x'0102'");
    await runButton().then((b) => b.click());
    const s = await waitForResults(1);
    assert.deepEqual(s.tabs, ['SQLエディタ編集中', '結果 #11行']);
    assert.equal(s.active, '結果 #11行');
    assert.deepEqual(s.header, ['1行', '5列']);
    assert.deepEqual(s.grid, [['1', '', '2.5', 'a', '[1, 2]']]);
    assert.equal(s.results, '1件の結果');
    assert.match(s.duration ?? '', /^\d+ms$/);
    await shot('console-result');
  });

  it('numbers the results 1, 2, 3 whether run by button or Control+Enter', async () => {
    await typeQuery('SELECT 2');
    // Control+Enter inside the editor, then with the focus outside it.
    await editor().then((e) => e.sendKeys(Key.chord(Key.CONTROL, Key.ENTER)));
    let s = await waitForResults(2);
    assert.equal(s.active, '結果 #21行');
    await clickTab('SQLエディタ');
    await app.driver.findElement(By.css('.console-header')).click();
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.ENTER).keyUp(Key.CONTROL).perform();
    s = await waitForResults(3);
    assert.deepEqual(s.tabs.slice(1), ['結果 #11行', '結果 #21行', '結果 #31行']);
    assert.equal(s.active, '結果 #31行');
    assert.deepEqual(s.grid, [['2']]);
    assert.equal(s.results, '3件の結果');
  });

  it("keeps the earlier results when a query fails, and shows SQLite's text over them", async () => {
    const before = await state();
    await typeQuery('SELECT * FROM no_such_table');
    await runButton().then((b) => b.click());
    await app.waitFor(async () => !(await state()).busy, 'the run to end');
    let s = await app.waitFor(async () => {
      const v = await state();
      return v.failure !== null && v;
    }, 'the failure');
    assert.deepEqual(s.tabs.slice(1), before.tabs.slice(1));
    assert.equal(s.active, 'SQLエディタ編集中');
    assert.equal(s.results, before.results);
    assert.equal(s.duration, before.duration);
    assert.equal(s.failure, 'no such table: no_such_table');
    assert.equal(s.note, '結果 #1〜#3 は、以前に実行したクエリの結果です');
    await shot('console-failure-editor');
    // Over a kept result, the failure says whose rows lie below it.
    await clickTab('結果 #3');
    s = await app.waitFor(async () => {
      const v = await state();
      return v.active === '結果 #31行' && v.grid.length > 0 && v;
    }, 'the third result');
    assert.equal(s.failure, 'no such table: no_such_table');
    assert.equal(s.note, '下の結果 #3 は、以前に実行したクエリの結果です');
    assert.deepEqual(s.grid, [['2']]);
    // The grid gives the failure its room and still ends at the window's bottom edge.
    const bottom = await app.run(
      "return [document.querySelector('.result-grid').getBoundingClientRect().bottom, innerHeight];");
    assert.ok(bottom[0] <= bottom[1], `the grid ends inside the window: ${bottom}`);
    await shot('console-failure-result');
  });

  it('changes the sheet with an UPDATE, which the main window shows after refresh', async () => {
    await typeQuery(`UPDATE "${table}" SET col_1 = 'carol' WHERE col_1 = 'bob'`);
    await runButton().then((b) => b.click());
    const s = await waitForResults(4);
    assert.equal(s.active, '結果 #40行');
    assert.equal(s.failure, null, 'the answer replaces the failure');
    assert.deepEqual(s.header, ['0行', '0列']);
    assert.deepEqual(s.grid, [['']]);

    await app.driver.switchTo().window(mainHandle);
    const cells = () =>
      app.run("return [...document.querySelectorAll('.ht_master tbody td')].map((td) => td.textContent);");
    assert.ok(!(await cells()).includes('carol'), 'no refresh before the button');
    await clickFree(By.id('sql-select'));
    await app.waitFor(async () => (await cells()).includes('carol'), 'the changed cell');
  });

  it('returns to the editor tab when the results are cleared', async () => {
    await app.switchToWindow('/editor/sql');
    await app.driver.findElement(By.xpath("//button[normalize-space(.)='オプション']")).click();
    await app.driver.findElement(By.xpath("//*[normalize-space(.)='結果をクリア']")).click();
    const s = await app.waitFor(async () => {
      const v = await state();
      return v.tabs.length === 1 && v;
    }, 'the results to go');
    assert.equal(s.active, 'SQLエディタ編集中');
    assert.equal(s.results, null);
    assert.equal(s.duration, null);
  });

  it('keeps the program running after the main window closes', async () => {
    await app.driver.switchTo().window(mainHandle);
    await app.driver.close();
    await app.waitFor(async () => (await app.driver.getAllWindowHandles()).length === 1,
      'the main window to close');
    await app.switchToWindow('/editor/sql');
    // The console may call no shell command, so its page asks the core, which still answers.
    assert.deepEqual(await app.invoke('plugin:window|get_all_windows'), {
      ok: false,
      error: 'Command plugin:window|get_all_windows not allowed by ACL',
    });
    await typeQuery('SELECT 42');
    await runButton().then((b) => b.click());
    const s = await waitForResults(1);
    assert.deepEqual(s.grid, [['42']]);
    await shot('console-alone');
  });

  it('asked for nothing outside the program', async () => {
    const { ok, value: urls } = await app.invoke('test:requested_urls');
    assert.equal(ok, true);
    assert.ok(urls.some((u) => u.endsWith('/editor/sql')), 'the console page was requested');
    assert.ok(urls.some((u) => u.includes('/assets/')), 'the page files were requested');
    // The editor's worker comes from our own files too, not from a script of another origin.
    assert.ok(urls.some((u) => /\/assets\/editor\.worker-[^/]*\.js$/.test(u)), 'the editor worker');
    // The style sheets carry a few pictures inline (Bootstrap's switch knob); such a URL is
    // inside one of our files and reaches no origin. Nothing else may leave the scheme.
    const foreign = urls.filter((u) => !u.startsWith(ORIGIN + '/') && !u.startsWith('data:image/'));
    assert.deepEqual(foreign, []);
  });
});
