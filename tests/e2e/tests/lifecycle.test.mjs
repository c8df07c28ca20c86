// How the program ends: with its last window, or on Quit.
import assert from 'node:assert/strict';
import { afterEach, describe, it } from 'node:test';

import { startProgram } from '../harness.mjs';

describe('the end of the program', () => {
  let app;
  afterEach(async () => app?.quit());

  it('ends when its last window closes', async () => {
    app = await startProgram();
    const pid = app.programPid();
    assert.ok(pid, 'the program runs');
    await app.driver.close();
    assert.ok(await app.waitForExit(pid));
  });

  it('ends on Quit from the application menu (Ctrl+Q)', async () => {
    app = await startProgram();
    const pid = app.programPid();
    assert.ok(pid, 'the program runs');
    await app.waitFor(async () => {
      const r = await app.invoke('plugin:window|title', { label: 'main' });
      return r.value === 'CSV Orvel v0.6.1';
    }, 'the page to title its window');
    await app.pressKeysOnWindow('CSV Orvel v0.6.1', 'ctrl+q');
    assert.ok(await app.waitForExit(pid));
  });
});
