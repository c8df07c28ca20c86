// What a page of the program may do beyond its own files: reach no server, run no script that
// came in as markup or text; and the windows a page may open: no larger than the screen, no more
// than a few.
import assert from 'node:assert/strict';
import http from 'node:http';
import { after, before, describe, it } from 'node:test';

import { By } from 'selenium-webdriver';

import { csvFolder, openConsoleWindow, startProgram } from '../harness.mjs';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// A server on the loopback that counts every connection made to it, whatever its protocol.
async function countingServer() {
  const server = http.createServer((req, res) => res.end('seen'));
  const seen = [];
  server.on('connection', () => seen.push(Date.now()));
  server.on('request', (req) => seen.push(req.url));
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { server, seen, base: `127.0.0.1:${server.address().port}` };
}

// Runs in the page: each way a page could reach another origin.
const REACH_OUT = `
  const [base] = arguments;
  fetch('http://' + base + '/fetch').catch(() => {});
  new Image().src = 'http://' + base + '/image';
  try { new WebSocket('ws://' + base + '/socket'); } catch {}
  document.body.insertAdjacentHTML('beforeend',
    '<img src="http://' + base + '/markup-image">' +
    '<link rel="stylesheet" href="http://' + base + '/style.css">');`;

// Each way a text taken as markup or code could run script; each would add its number to
// window.__ran. Every one is the body of a driver script, with `box`, a fresh element in the page.
const SCRIPT_PAYLOADS = [
  ['img onerror', `box.innerHTML = '<img src="x" onerror="window.__ran.push(1)">';`],
  ['svg onload', `box.innerHTML = '<svg onload="window.__ran.push(2)"></svg>';`],
  ['inline script', `box.append(document.createRange().createContextualFragment(
      '<script>window.__ran.push(3)</script>'));`],
  ['javascript: link', `box.innerHTML = '<a href="javascript:window.__ran.push(4)">x</a>';
      box.firstChild.click();`],
  ['iframe srcdoc', `box.innerHTML = '<iframe srcdoc="<script>parent.__ran.push(5)</script>"></iframe>';`],
  ['eval', `eval('window.__ran.push(6)');`],
  ['new Function', `new Function('window.__ran.push(7)')();`],
  ['setTimeout with a text', `setTimeout('window.__ran.push(8)', 0);`],
];

// Runs one payload; the name of what it threw, if anything.
const runPayload = (app, body) =>
  app.run(`window.__ran ??= [];
    const box = document.createElement('div');
    document.body.append(box);
    try { ${body} } catch (e) { return e.name; }
    return null;`);

describe('the pages of both windows under the program policy', () => {
  let app;
  let files;
  let net;
  before(async () => {
    files = csvFolder();
    net = await countingServer();
    app = await startProgram([files.file('plain.csv', 'a,b\n1,2\n')]);
    await openConsoleWindow(app);
  });
  after(async () => {
    await app?.quit();
    files?.remove();
    net?.server.close();
  });

  // The web view writes each refusal of the policy to the program's console output.
  const refusals = () => app.log.join('').split('\n').filter((l) => l.includes('CONSOLE SECURITY'));

  it('leaves the page itself whole: the grid, the console editor and its worker', async () => {
    await app.switchToWindow('/');
    await app.waitFor(async () => (await app.driver.findElements(By.css('.ht_master td'))).length >= 4,
      'the sheet in the grid');
    await app.switchToWindow('/editor/sql');
    // The editor's text area takes keys once its tab pane shows.
    await app.waitFor(async () => {
      await app.driver.findElement(By.css('.monaco-editor textarea')).sendKeys('select 1');
      return true;
    }, 'the editor to take keys');
    await app.waitFor(async () => {
      await app.driver.findElement(By.xpath("//button[contains(normalize-space(.), '実行')]")).click();
      return true;
    }, 'the run button');
    await app.waitFor(async () => (await app.run(
      "return [...document.querySelectorAll('.result-grid .ht_master td')].map((td) => td.textContent);",
    )).includes('1'), 'the result');
    const urls = (await app.invoke('test:requested_urls')).value;
    assert.ok(urls.some((u) => /\/assets\/editor\.worker-[^/]*\.js$/.test(u)), 'the editor worker was not loaded');
    assert.deepEqual(refusals(), []);
  });

  for (const pathname of ['/', '/editor/sql']) {
    it(`lets the page at ${pathname} reach no other origin`, async () => {
      // The server answers whoever asks: the test itself can reach it.
      assert.equal(await (await fetch(`http://${net.base}/control`)).text(), 'seen');
      net.seen.length = 0;
      await app.switchToWindow(pathname);
      await app.waitForPage(pathname);
      await app.run(REACH_OUT, net.base);
      await sleep(1500);
      assert.deepEqual(net.seen, []);
      // The page goes on answering.
      assert.equal((await app.invoke('invoke_init')).ok, true);
    });

    it(`runs no script that came in as markup or text in the page at ${pathname}`, async () => {
      await app.switchToWindow(pathname);
      await app.waitForPage(pathname);
      const thrown = {};
      for (const [name, body] of SCRIPT_PAYLOADS) thrown[name] = await runPayload(app, body);
      await sleep(1000);
      assert.deepEqual(await app.run('return window.__ran;'), [], JSON.stringify(thrown));
      // Code the page makes from text is refused outright, not merely left unrun.
      assert.equal(thrown.eval, 'EvalError');
      assert.equal(thrown['new Function'], 'EvalError');
    });
  }
});

describe('windows the page opens', () => {
  let app;
  const open = (label, width = 800, height = 480) =>
    app.invoke('plugin:webview|create_webview_window', { label, url: '/editor/sql', width, height, title: label });
  const labels = async () => (await app.invoke('plugin:window|get_all_windows')).value;
  before(async () => {
    app = await startProgram();
  });
  after(async () => app?.quit());

  it('opens a window asked for at 100000 x 100000 no larger than the screen', async () => {
    const main = await app.driver.getWindowHandle();
    assert.deepEqual(await open('huge', 100000, 100000), { ok: true, value: null });
    await app.switchToWindow('/editor/sql');
    const screen = await app.run('return { width: screen.width, height: screen.height };');
    const rect = await app.driver.manage().window().getRect();
    assert.ok(rect.width <= screen.width && rect.height <= screen.height,
      `${JSON.stringify(rect)} on a screen of ${JSON.stringify(screen)}`);
    assert.ok(rect.width >= 800 && rect.height >= 480, JSON.stringify(rect));
    await app.driver.close();
    await app.driver.switchTo().window(main);
    await app.waitFor(async () => !(await labels()).includes('huge'), 'the window to close');
  });

  it('refuses bad labels and the window past the most, and answers on', async () => {
    assert.deepEqual(await open('x'.repeat(65)), {
      ok: false,
      error: 'a window label is at most 64 bytes long',
    });
    assert.deepEqual(await open('editor\u0000sql'), {
      ok: false,
      error: 'a window label must not hold a NUL character',
    });
    for (const label of ['w2', 'w3', 'w4']) assert.deepEqual(await open(label), { ok: true, value: null });
    const full = { ok: false, error: 'too many windows: at most 4 windows can be open at once' };
    assert.deepEqual(await open('w5'), full);
    assert.deepEqual(await labels(), ['main', 'w2', 'w3', 'w4']);
    assert.deepEqual(await app.invoke('plugin:app|version'), { ok: true, value: '0.6.1' });
    assert.deepEqual(await app.invoke('invoke_init'), {
      ok: false,
      error: '引数にファイルパスを指定してください',
    });

    // A closed window makes room again.
    const main = await app.driver.getWindowHandle();
    for (const handle of await app.driver.getAllWindowHandles()) {
      if (handle === main) continue;
      await app.driver.switchTo().window(handle);
      await app.driver.close();
      break;
    }
    await app.driver.switchTo().window(main);
    await app.waitFor(async () => (await labels()).length === 3, 'a window to close');
    assert.deepEqual(await open('w5'), { ok: true, value: null });
    assert.deepEqual(await open('w6'), full);
  });
});
