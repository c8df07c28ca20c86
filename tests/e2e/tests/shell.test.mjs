// The program's window, its page and the bridge, end to end.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { csvFolder, openConsoleWindow, ORIGIN, startProgram } from '../harness.mjs';

const ACL = (name) => `Command ${name} not allowed by ACL`;

describe('start-up with two CSV paths', () => {
  let app;
  let files;
  let paths;
  before(async () => {
    files = csvFolder();
    paths = [files.file('first.csv'), files.file('second.csv')];
    app = await startProgram(paths);
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('answers invoke_init with exactly those paths', async () => {
    assert.deepEqual(await app.invoke('invoke_init'), { ok: true, value: paths });
  });

  it('titles the main window with the version', async () => {
    const title = await app.waitFor(async () => {
      const r = await app.invoke('plugin:window|title', { label: 'main' });
      return r.value === 'CSV Orvel v0.6.1' && r.value;
    }, 'the title "CSV Orvel v0.6.1"');
    assert.equal(title, 'CSV Orvel v0.6.1');
    assert.deepEqual(await app.invoke('plugin:app|version'), { ok: true, value: '0.6.1' });
    assert.deepEqual(await app.invoke('plugin:app|name'), { ok: true, value: 'CSV Orvel' });
    await app.screenshot('main-window');
  });

  it('answers names nobody handles with the not-found text', async () => {
    assert.deepEqual(await app.invoke('invoke_nothing'), {
      ok: false,
      error: 'Command invoke_nothing not found',
    });
    assert.deepEqual(await app.invoke('plugin:dialog|message', { message: 'x' }), {
      ok: false,
      error: ACL('plugin:dialog|message'),
    });
  });

  it('opens the main window at 800 x 600, no smaller than 800 x 480', async () => {
    const window = app.driver.manage().window();
    const rect = await window.getRect();
    assert.equal(rect.width, 800);
    assert.equal(rect.height, 600);
    await window.setRect({ width: 400, height: 300 });
    const shrunk = await app.waitFor(async () => {
      const r = await window.getRect();
      return r.width !== 800 || r.height !== 600 ? r : null;
    }, 'the window to take its smallest size', 3000).catch(() => window.getRect());
    assert.ok(shrunk.width >= 800 && shrunk.height >= 480, JSON.stringify(shrunk));
    await window.setRect({ width: 800, height: 600 });
  });

  it('answers the clipboard, the documents folder and the commands it lacks', async () => {
    const clip = await app.invoke('plugin:clipboard-manager|read_text');
    assert.equal(clip.ok, true);
    assert.equal(typeof clip.value, 'string');
    const docs = await app.invoke('plugin:path|resolve_directory', { directory: 6 });
    assert.equal(docs.ok, true);
    assert.ok(docs.value.startsWith('/'), docs.value);
    const tray = await app.invoke('plugin:tray|new', {});
    assert.equal(tray.ok, false);
    assert.match(tray.error, /not available/);
  });

  it('answers the file dialogs with what the test set', async () => {
    await app.setDialogAnswers([paths, null]);
    const open = await app.invoke('plugin:dialog|open', {
      multiple: true,
      filters: [{ name: 'CSV', extensions: ['csv'] }],
    });
    assert.deepEqual(open, { ok: true, value: paths });
    assert.deepEqual(await app.invoke('plugin:dialog|save', { filters: [] }), {
      ok: true,
      value: null,
    });
  });
});

describe('serving the page', () => {
  let app;
  before(async () => {
    app = await startProgram();
  });
  after(async () => app?.quit());

  for (const pathname of ['/editor/sql', '/no/such/page']) {
    it(`serves the page at ${pathname}`, async () => {
      await app.driver.get(ORIGIN + pathname);
      await app.waitForPage(pathname);
      const page = await app.run(`return {
        root: document.getElementById('root') !== null,
        scripts: [...document.scripts].map((s) => s.type),
        title: document.title };`);
      assert.equal(page.root, true);
      assert.ok(page.scripts.includes('module'), `module script in ${page.scripts}`);
      assert.equal(page.title, 'CSV Orvel v0.6.1');
    });
  }

  it('refuses to leave the program origin', async () => {
    await app.driver.get(ORIGIN + '/');
    await app.waitForPage('/');
    await app.driver.manage().setTimeouts({ pageLoad: 3000 });
    await app.driver.get('http://127.0.0.1:9/').catch(() => {});
    await app.run('location.href = "http://127.0.0.1:9/elsewhere";');
    await new Promise((r) => setTimeout(r, 500));
    assert.equal(await app.run('return location.origin;'), ORIGIN);
  });
});

describe('a second window labelled editor-sql', () => {
  let app;
  let files;
  let paths;
  before(async () => {
    files = csvFolder();
    paths = [files.file('only.csv')];
    app = await startProgram(paths);
    await openConsoleWindow(app);
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('is listed and can be focused from main', async () => {
    assert.deepEqual(await app.invoke('plugin:window|get_all_windows'), {
      ok: true,
      value: ['main', 'editor-sql'],
    });
    assert.deepEqual(await app.invoke('plugin:window|set_focus', { label: 'editor-sql' }), {
      ok: true,
      value: null,
    });
    const again = await app.invoke('plugin:webview|create_webview_window', {
      label: 'editor-sql',
      url: '/editor/sql',
    });
    assert.equal(again.ok, false);
  });

  it('runs application commands but no shell command', async () => {
    await app.switchToWindow('/editor/sql');
    await app.waitForPage('/editor/sql');
    assert.deepEqual(await app.invoke('plugin:app|version'), {
      ok: false,
      error: ACL('plugin:app|version'),
    });
    assert.deepEqual(await app.invoke('plugin:window|set_focus', { label: 'main' }), {
      ok: false,
      error: ACL('plugin:window|set_focus'),
    });
    assert.deepEqual(await app.invoke('invoke_init'), { ok: true, value: paths });
    await app.screenshot('editor-sql-window');
  });

  it('receives the core events, in order, as the main window does', async () => {
    const consoleWindow = await app.switchToWindow('/editor/sql');
    await app.events();
    const main = await app.switchToWindow('/');
    await app.events();
    const sent = Array.from({ length: 50 }, (_, i) => `T${i}`);
    const r = await app.invoke('test:emit_from_worker', { event: 'emit-open', payloads: sent });
    assert.equal(r.ok, true, r.error);
    for (const handle of [main, consoleWindow]) {
      await app.driver.switchTo().window(handle);
      const got = await app.waitFor(async () => {
        // The page's own sheets (the paths it was started with) send emit-open too.
        const opened = (await app.events()).filter(
          (e) => e.event === 'emit-open' && sent.includes(e.payload),
        );
        return opened.length >= sent.length && opened;
      }, 'the events');
      assert.deepEqual(
        got.map((e) => e.payload),
        sent,
      );
    }
  });

  it('keeps running when the main window closes', async () => {
    const console = await app.switchToWindow('/editor/sql');
    await app.switchToWindow('/');
    await app.driver.close();
    await app.driver.switchTo().window(console);
    assert.deepEqual(await app.invoke('invoke_init'), { ok: true, value: paths });
    assert.deepEqual(await app.driver.getAllWindowHandles(), [console]);
  });
});
