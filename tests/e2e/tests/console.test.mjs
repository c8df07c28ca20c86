// The SQL console window in the real program: opening it from the sheet view's toolbar, runs,
// result tabs, failures, clearing, changes reaching the sheet, and outliving the main window.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { By, Key } from 'selenium-webdriver';

import { csvFolder, ORIGIN, startProgram } from '../harness.mjs';
import { inSight } from '../page_looks.mjs';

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

// The failure band as a reader sees it: each line box of its heading, its note and its error
// text, whether it lies inside the band (the text's lines: inside the part of the text on screen)
// and the window, and whether its middle shows that text and nothing laid over it; and the
// height of the editor or where the grid under the band ends.
const BAND = `
  const band = document.querySelector('[data-testid="query-failure"]');
  if (!band) return null;
  const text = band.querySelector('[data-testid="query-failure-text"]');
  const box = (r) => [r.left, r.top, r.right, r.bottom];
  const across = (r, o) => r.left >= o.left - 0.5 && r.right <= o.right + 0.5;
  const down = (r, o) => r.top >= o.top - 0.5 && r.bottom <= o.bottom + 0.5;
  const screen = { left: 0, top: 0, right: innerWidth, bottom: innerHeight };
  // A wrapped line's box takes in the blank it ends with, which may hang past the text's edge.
  const lines = (el, frame, hanging = false) => {
    if (!el) return [];
    const range = document.createRange();
    range.selectNodeContents(el);
    return [...range.getClientRects()].filter((r) => r.width > 0 && r.height > 0).map((r) => {
      const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      const inside = down(r, frame) && (hanging || across(r, frame)) && down(r, screen) && across(r, screen);
      return { box: box(r).map(Math.round), seen: inside && !!hit && el.contains(hit) };
    });
  };
  const frame = band.getBoundingClientRect();
  const editor = document.querySelector('.monaco-editor');
  const grid = document.querySelector('.result-grid');
  return {
    band: box(frame).map(Math.round),
    heading: lines(band.querySelector('[data-testid="query-failure-heading"]'), frame),
    note: lines(band.querySelector('[data-testid="query-failure-note"]'), frame),
    noteText: band.querySelector('[data-testid="query-failure-note"]')?.textContent ?? null,
    lines: lines(text, text.getBoundingClientRect(), true),
    message: text.textContent,
    scroll: { top: text.scrollTop, height: text.scrollHeight, shown: text.clientHeight },
    lineHeight: parseFloat(getComputedStyle(text).lineHeight),
    editorHeight: editor ? Math.round(editor.getBoundingClientRect().height) : null,
    gridEnds: grid ? Math.round(grid.getBoundingClientRect().bottom) : null,
    windowHeight: innerHeight,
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
    // A statement longer than a line wraps; the editor may keep its lines in any order.
    await app.waitFor(
      async () => (await app.run(
        `return [...document.querySelectorAll('.monaco-editor .view-line')]
           .sort((a, b) => parseFloat(a.style.top) - parseFloat(b.style.top))
           .map((l) => l.textContent).join('').replace(/\\u00a0/g, ' ');`,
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

  it('shows a failure of several lines whole, and scrolls one past its bound inside the band', async () => {
    // The band once it and what it pushes down have been drawn, as the screenshot shows them.
    async function band(message, shotName) {
      await app.waitFor(async () => (await app.run(BAND))?.message.match(message), `the failure ${message}`);
      await shot(shotName);
      return app.run(BAND);
    }
    const whole = (b, what) => {
      const all = JSON.stringify(b);
      assert.ok(b.heading.length > 0 && b.heading.every((l) => l.seen), `${what}: the heading shows whole: ${all}`);
      assert.ok(b.note.length > 0 && b.note.every((l) => l.seen), `${what}: the note shows whole: ${all}`);
      // The editor gives up the band's height; the grid still ends inside the window.
      if (b.editorHeight !== null) {
        assert.equal(b.editorHeight, b.windowHeight - 100 - (b.band[3] - b.band[1]), `${what}: ${all}`);
      } else {
        assert.ok(b.gridEnds <= b.windowHeight, `${what}: the grid ends inside the window: ${all}`);
      }
    };
    // SQLite quotes the statement of a syntax error: at 800 px this one needs three lines.
    const columns = ['col_1 AS person_name', 'col_2 AS person_age', 'col_1 AS name_again', 'col_2 AS age_again'];
    const three = `SELECT ${columns.join(', ')} FROM "${table}" WHERE col_2 > 20 ORDER BY person_age GROUP BY person_name`;
    await typeQuery(three);
    await runButton().then((b) => b.click());
    let b = await band(/^near "GROUP"/, 'console-failure-three-lines-editor');
    assert.equal(b.message, `near "GROUP": syntax error in ${three} at offset ${three.indexOf('GROUP')}`);
    assert.equal(b.noteText, '結果 #1〜#3 は、以前に実行したクエリの結果です');
    whole(b, 'over the editor');
    assert.equal(b.lines.length, 3, JSON.stringify(b.lines));
    assert.ok(b.lines.every((l) => l.seen), `every line of the error shows: ${JSON.stringify(b)}`);
    assert.ok(b.scroll.height <= b.scroll.shown, `nothing to scroll: ${JSON.stringify(b.scroll)}`);
    await clickTab('結果 #3');
    await app.waitFor(async () => (await state()).grid.length > 0, 'the third result');
    b = await band(/^near "GROUP"/, 'console-failure-three-lines-result');
    assert.equal(b.noteText, '下の結果 #3 は、以前に実行したクエリの結果です');
    whole(b, 'over a result');
    assert.equal(b.lines.length, 3);
    assert.ok(b.lines.every((l) => l.seen), `every line of the error shows: ${JSON.stringify(b)}`);

    // An error of many lines stops the band at six lines and scrolls inside it.
    const many = Array.from({ length: 40 }, (_, i) => `col_${1 + (i % 2)} AS c${i}`);
    const long = `SELECT ${many.join(', ')} FROM "${table}" ORDER BY 1 GROUP BY 1`;
    await typeQuery(long);
    await runButton().then((b) => b.click());
    b = await band(/ GROUP BY 1 at offset \d+$/, 'console-failure-long');
    whole(b, 'a long error');
    assert.ok(b.scroll.height > b.scroll.shown, `the error scrolls: ${JSON.stringify(b.scroll)}`);
    assert.equal(Math.round(b.scroll.shown / b.lineHeight), 6, JSON.stringify(b));
    assert.equal(b.lines.filter((l) => l.seen).length, 6, JSON.stringify(b.lines));
    // Scrolled to its end, the error's last line shows.
    await app.run(`document.querySelector('[data-testid="query-failure-text"]').scrollTop = 1e6;`);
    b = await app.run(BAND);
    assert.ok(b.scroll.top > 0);
    assert.ok(b.lines[b.lines.length - 1].seen, `the last line shows: ${JSON.stringify(b.lines)}`);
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

  it('brings the newest result tab into view, twelve queries on', async () => {
    await app.switchToWindow('/editor/sql');
    await typeQuery('SELECT 12');
    for (let n = 5; n <= 12; n++) {
      await app.driver.findElement(By.css('.console-header')).click();
      await app.driver.actions().keyDown(Key.CONTROL).sendKeys(Key.ENTER).keyUp(Key.CONTROL).perform();
      const s = await waitForResults(n);
      assert.equal(s.active, `結果 #${n}1行`);
      const active = await app.driver.findElement(By.css('#sql-editor-tabs .nav-link.active'));
      const seen = await inSight(app, active);
      assert.ok(seen.inside && seen.onTop, `the tab of result #${n} shows: ${JSON.stringify(seen)}`);
    }
    const strip = await app.run(
      "const s = document.getElementById('sql-editor-tabs'); return [s.scrollWidth, s.clientWidth];");
    assert.ok(strip[0] > strip[1], `the twelve tabs overflow the strip: ${strip}`);
    const bottom = await app.run(
      "return [document.querySelector('.result-grid').getBoundingClientRect().bottom, innerHeight];");
    assert.ok(bottom[0] <= bottom[1], `the grid ends inside the window: ${bottom}`);
    await shot('console-twelve-results');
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
