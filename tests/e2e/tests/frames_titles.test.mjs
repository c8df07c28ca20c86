// Documents inside the page's frames get no say over the program, and a title too long for the
// window system is cut rather than ending the program.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { csvFolder, startProgram } from '../harness.mjs';

const TITLE = 'CSV Orvel v0.6.1';

// What a foreign document would ask for: retitle the window, open one, write a database file.
// Runs inside a frame; answers whether it could post at all.
function postFromFrame(file) {
  const channel = window.webkit?.messageHandlers?.orvel;
  if (!channel) return 'no bridge';
  const requests = [
    ['plugin:window|set_title', { label: 'main', value: 'framed' }],
    ['plugin:webview|create_webview_window', { label: 'framed', url: '/', title: 'framed' }],
    ['invoke_to_file_base', { file }],
  ];
  requests.forEach(([cmd, args], i) => channel.postMessage(JSON.stringify({ id: i + 1, cmd, args })));
  return 'posted';
}

// The same requests from the frame's own markup, should the frame ever load it.
const srcdocMarkup = (file) =>
  `<p id="loaded">frame</p><script>(${postFromFrame})(${JSON.stringify(file)});</script>`;

describe('frames inside the main window', () => {
  let app;
  let files;
  let dbFile;
  before(async () => {
    files = csvFolder();
    dbFile = path.join(files.dir, 'framed.sqlite');
    app = await startProgram();
    await app.waitFor(
      async () => (await app.invoke('plugin:window|title', { label: 'main' })).value === TITLE,
      `the title "${TITLE}"`,
    );
  });
  after(async () => {
    await app?.quit();
    files?.remove();
  });

  it('neither load nor reach the program, while the main frame still does', async () => {
    await app.run(
      `const [markup] = arguments;
       const sandboxed = document.createElement('iframe');
       sandboxed.id = 'probe-srcdoc';
       sandboxed.setAttribute('sandbox', 'allow-scripts');
       sandboxed.srcdoc = markup;
       const blank = document.createElement('iframe');
       blank.id = 'probe-blank';
       blank.src = 'about:blank';
       document.body.append(sandboxed, blank);`,
      srcdocMarkup(dbFile),
    );
    const seen = {};
    for (const id of ['probe-srcdoc', 'probe-blank']) {
      const frame = await app.driver.findElement({ id });
      await app.driver.switchTo().frame(frame);
      // A frame whose load is refused keeps its first, empty document, which is complete at once.
      const doc = await app.waitFor(
        () =>
          app.run(`return document.readyState === 'complete' &&
                    { url: location.href, loaded: document.getElementById('loaded') !== null };`),
        `the frame ${id}`,
      );
      seen[id] = { ...doc, post: await app.run(`return (${postFromFrame})(arguments[0]);`, dbFile) };
      await app.driver.switchTo().defaultContent();
    }
    assert.deepEqual(seen, {
      'probe-srcdoc': { url: 'about:blank', loaded: false, post: 'no bridge' },
      'probe-blank': { url: 'about:blank', loaded: false, post: 'no bridge' },
    });

    // Requests are handled in the order they arrive: once the main frame's is answered, anything
    // a frame had sent has been handled too.
    assert.deepEqual(await app.invoke('plugin:window|title', { label: 'main' }), {
      ok: true,
      value: TITLE,
    });
    assert.deepEqual(await app.invoke('plugin:window|get_all_windows'), {
      ok: true,
      value: ['main'],
    });
    assert.equal(fs.existsSync(dbFile), false, 'a database file was written');

    assert.deepEqual(await app.invoke('plugin:window|set_title', { label: 'main', value: 'again' }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await app.invoke('plugin:window|title', { label: 'main' }), {
      ok: true,
      value: 'again',
    });
    assert.deepEqual(await app.invoke('invoke_to_memory_base'), { ok: true, value: null });
  });
});

// Sends one request whose argument `key` is the value of the script `expression`, built in the
// page so that it need not travel through the driver.
const invokeBuiltInPage = (app, cmd, args, key, expression) =>
  app.driver.executeAsyncScript(
    `const [cmd, args, key, done] = arguments;
     const tap = window.__orvelTap;
     const id = tap.next++;
     tap.pending.set(id, (m) => done(m.ok ? { ok: true, value: m.value } : { ok: false, error: m.error }));
     args[key] = ${expression};
     window.webkit.messageHandlers.orvel.postMessage(JSON.stringify({ id, cmd, args }));`,
    cmd,
    args,
    key,
  );

describe('requests the window system or the bridge could not take', () => {
  let app;
  before(async () => {
    app = await startProgram();
    // The page titles its window once it has started; the test's titles come after.
    await app.waitFor(
      async () => (await app.invoke('plugin:window|title', { label: 'main' })).value === TITLE,
      `the title "${TITLE}"`,
    );
  });
  after(async () => app?.quit());

  it('cuts a title of 17 MB to 4,096 characters and goes on answering', async () => {
    const huge = `'é'.repeat(8500000)`;
    assert.deepEqual(
      await invokeBuiltInPage(app, 'plugin:window|set_title', { label: 'main' }, 'value', huge),
      { ok: true, value: null },
    );
    assert.deepEqual(await app.invoke('plugin:window|title', { label: 'main' }), {
      ok: true,
      value: 'é'.repeat(4096),
    });

    const opened = await invokeBuiltInPage(
      app,
      'plugin:webview|create_webview_window',
      { label: 'huge', url: '/editor/sql', width: 800, height: 480 },
      'title',
      huge,
    );
    assert.deepEqual(opened, { ok: true, value: null });
    assert.deepEqual(await app.invoke('plugin:window|title', { label: 'huge' }), {
      ok: true,
      value: 'é'.repeat(4096),
    });
    assert.deepEqual(await app.invoke('plugin:window|get_all_windows'), {
      ok: true,
      value: ['main', 'huge'],
    });
    assert.deepEqual(await app.invoke('plugin:app|version'), { ok: true, value: '0.6.1' });
  });

  it('refuses a request nested 100,000 levels deep and goes on answering', async () => {
    // Written as text: the page's own JSON.stringify gives up long before that depth.
    const answer = await app.driver.executeAsyncScript(
      `const done = arguments[0];
       const tap = window.__orvelTap;
       const id = tap.next++;
       tap.pending.set(id, done);
       const deep = '['.repeat(100000) + ']'.repeat(100000);
       window.webkit.messageHandlers.orvel.postMessage(
         '{"id":' + id + ',"cmd":"invoke_update","args":{"table":"T","list":' + deep + '}}');`,
    );
    assert.deepEqual(
      { ok: answer.ok, error: answer.error },
      { ok: false, error: 'invalid request: arrays and objects nested deeper than 256 levels' },
    );
    assert.deepEqual(await app.invoke('plugin:app|version'), { ok: true, value: '0.6.1' });
  });
});
