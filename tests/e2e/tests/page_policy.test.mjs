// Windows a page may open: no larger than the screen, no more than a few.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';

import { startProgram } from '../harness.mjs';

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
