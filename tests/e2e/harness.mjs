// Drives the real program (the test build, build/csv-orvel-webdriver) through WebKitWebDriver.
//
//   const app = await startProgram(['/tmp/a.csv']);   // a fresh program and its window "main"
//   await app.invoke('invoke_init');                  // {ok, value} or {ok: false, error}
//   await app.waitFor(async () => ..., 'what we wait for');
//   await app.switchToWindow('/editor/sql');          // by the page's path
//   await app.screenshot('name');                     // a PNG under the artifacts folder
//   await app.quit();
//
// Each program gets its own Xvfb display and its own WebKitWebDriver on a free loopback port, so
// test files may run side by side: keyboard focus is per display, and two programs sharing one
// would take it from each other.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { Capabilities, WebDriver } from 'selenium-webdriver';
import { Executor, HttpClient } from 'selenium-webdriver/http/index.js';

const here = path.dirname(fileURLToPath(import.meta.url));
export const ROOT = path.resolve(here, '../..');
export const PROGRAM =
  process.env.ORVEL_WEBDRIVER_PROGRAM ?? path.join(ROOT, 'build', 'csv-orvel-webdriver');
export const ARTIFACTS = process.env.ORVEL_E2E_ARTIFACTS ?? path.join(ROOT, 'build', 'e2e');
export const ORIGIN = 'orvel://localhost';

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForDriver(port, proc, log) {
  const deadline = Date.now() + 20000;
  while (Date.now() < deadline) {
    if (proc.exitCode !== null) throw new Error(`WebKitWebDriver exited:\n${log.join('')}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      const body = await res.json();
      if (body.value?.ready) return;
    } catch {
      // not listening yet
    }
    await sleep(100);
  }
  throw new Error(`WebKitWebDriver did not come up on port ${port}:\n${log.join('')}`);
}

// Installed once per page: takes the answers to the test's own requests (ids from 1e9 up, far
// from the page's) and records every event, and hands everything else to the page's bridge,
// whenever the page sets its receive function.
const INSTALL_TAP = `
if (!window.__orvelTap) {
  const tap = { pending: new Map(), next: 1e9, events: [] };
  let pageReceive = window.__orvelReceive;
  // The program hands over each message as JSON text.
  const receive = (raw) => {
    const m = typeof raw === 'string' ? JSON.parse(raw) : raw;
    if (m && 'id' in m && tap.pending.has(m.id)) {
      const done = tap.pending.get(m.id);
      tap.pending.delete(m.id);
      done(m);
      return;
    }
    if (m && 'event' in m) tap.events.push(m);
    if (pageReceive) pageReceive(m);
  };
  Object.defineProperty(window, '__orvelReceive', {
    configurable: true, get: () => receive, set: (f) => { pageReceive = f; } });
  window.__orvelTap = tap;
}`;

// The programs run with GTK's animations off, which the web view reports to the page as
// prefers-reduced-motion, so Bootstrap's fades and slides are instant: a click aimed at a dialog
// button while the dialog still slides in would land beside it.
let quietConfig = null;
function reducedMotionConfig() {
  if (!quietConfig) {
    quietConfig = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'orvel-e2e-config-'));
    fs.mkdirSync(path.join(quietConfig, 'gtk-3.0'));
    fs.writeFileSync(path.join(quietConfig, 'gtk-3.0', 'settings.ini'), '[Settings]\ngtk-enable-animations=false\n');
    process.on('exit', () => fs.rmSync(quietConfig, { recursive: true, force: true }));
  }
  return quietConfig;
}

// Displays still running when the test file's process ends are ended with it.
const displays = new Set();
process.on('exit', () => {
  for (const p of displays) p.kill('SIGTERM');
});

// Starts an Xvfb of its own; resolves to {display: ':N', proc} once it accepts clients.
function startDisplay() {
  const proc = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'pipe', 'pipe'],
  });
  displays.add(proc);
  proc.on('exit', () => displays.delete(proc));
  const err = [];
  proc.stderr.on('data', (d) => err.push(String(d)));
  return new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => {
      proc.kill('SIGTERM');
      reject(new Error(`Xvfb gave no display:\n${err.join('')}`));
    }, 20000);
    proc.stdio[3].on('data', (d) => {
      out += String(d);
      if (out.includes('\n')) {
        clearTimeout(timer);
        resolve({ display: `:${out.trim()}`, proc });
      }
    });
    proc.on('error', (e) => {
      clearTimeout(timer);
      reject(e);
    });
    proc.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`Xvfb exited (${code}):\n${err.join('')}`));
    });
  });
}

export class Program {
  constructor(driver, driverProcess, log, display) {
    this.driver = driver;
    this.driverProcess = driverProcess;
    this.log = log;
    this.display = display;
  }

  // Runs `script` (a function or its body) in the current window's page and returns its value.
  run(script, ...args) {
    return this.driver.executeScript(script, ...args);
  }

  // Sends one request over the page bridge, as the page does; resolves to the answer message
  // ({ok: true, value} or {ok: false, error}).
  async invoke(cmd, args = {}) {
    await this.run(INSTALL_TAP);
    return this.driver.executeAsyncScript(
      `const [cmd, args, done] = arguments;
       const tap = window.__orvelTap;
       const id = tap.next++;
       tap.pending.set(id, (m) =>
         done(m.ok ? { ok: true, value: m.value } : { ok: false, error: m.error }));
       window.webkit.messageHandlers.orvel.postMessage(JSON.stringify({ id, cmd, args }));`,
      cmd,
      args,
    );
  }

  // The events the current page has received since its tap was installed.
  async events() {
    await this.run(INSTALL_TAP);
    return this.run('return window.__orvelTap.events;');
  }

  // Sets what the next file dialogs answer (null: cancelled; a path; a list of paths).
  async setDialogAnswers(answers) {
    const r = await this.invoke('test:set_dialog_answers', { answers });
    if (!r.ok) throw new Error(r.error);
  }

  // Polls `condition` (an async function) until it returns something truthy; returns that.
  async waitFor(condition, what = 'condition', timeout = 30000) {
    const deadline = Date.now() + timeout;
    let last;
    while (Date.now() < deadline) {
      try {
        last = await condition();
        if (last) return last;
      } catch (e) {
        last = e;
      }
      await sleep(100);
    }
    throw new Error(`timed out waiting for ${what} (last: ${last})`);
  }

  // Waits until the current window shows one of our pages, fully loaded.
  waitForPage(pathname) {
    return this.waitFor(
      () =>
        this.run(
          `return document.readyState === 'complete' && location.origin === arguments[0] &&
                  (arguments[1] === null || location.pathname === arguments[1]);`,
          ORIGIN,
          pathname ?? null,
        ),
      `the page${pathname ? ' ' + pathname : ''}`,
      60000,
    );
  }

  // Switches to the window whose page is at `pathname`, waiting for it to appear.
  async switchToWindow(pathname) {
    return this.waitFor(async () => {
      for (const handle of await this.driver.getAllWindowHandles()) {
        await this.driver.switchTo().window(handle);
        const p = await this.run('return location.pathname;').catch(() => null);
        if (p === pathname) return handle;
      }
      return null;
    }, `a window at ${pathname}`);
  }

  // Writes a screenshot of the current window to ARTIFACTS/NAME.png and returns its path.
  async screenshot(name) {
    fs.mkdirSync(ARTIFACTS, { recursive: true });
    const file = path.join(ARTIFACTS, `${name}.png`);
    fs.writeFileSync(file, Buffer.from(await this.driver.takeScreenshot(), 'base64'));
    return file;
  }

  // The program's process id (a child of this program's WebKitWebDriver), or null.
  programPid() {
    const driverPid = this.driverProcess.pid;
    for (const tid of fs.readdirSync(`/proc/${driverPid}/task`)) {
      const kids = fs.readFileSync(`/proc/${driverPid}/task/${tid}/children`, 'utf8');
      for (const pid of kids.trim().split(/\s+/).filter(Boolean)) {
        try {
          if (fs.readlinkSync(`/proc/${pid}/exe`) === fs.realpathSync(PROGRAM)) return Number(pid);
        } catch {
          // gone meanwhile
        }
      }
    }
    return null;
  }

  // Waits until the program's process `pid` has ended.
  waitForExit(pid, timeout = 15000) {
    const ended = () => {
      try {
        const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
        return stat.slice(stat.lastIndexOf(')') + 2).startsWith('Z');
      } catch {
        return true;
      }
    };
    return this.waitFor(async () => ended(), `process ${pid} to end`, timeout);
  }

  // Presses keys (xdotool's names, e.g. "ctrl+q") as the X server's own input to the program's
  // top-level window `title`, past the web view: for the shell's menu accelerators.
  async pressKeysOnWindow(title, keys) {
    const pid = this.programPid();
    const { execFileSync } = await import('node:child_process');
    const env = { ...process.env, DISPLAY: this.display.display };
    const ids = execFileSync('xdotool', ['search', '--all', '--pid', String(pid), '--name', title], { env })
      .toString()
      .trim()
      .split(/\s+/);
    execFileSync('xdotool', ['windowfocus', '--sync', ids[0], 'key', '--clearmodifiers', keys], { env });
  }

  async quit() {
    try {
      await this.driver.quit();
    } catch {
      // the program may have ended already
    }
    this.driverProcess.kill('SIGTERM');
    this.display.proc.kill('SIGTERM');
  }
}

// Starts the program with `args` (its command-line arguments: CSV paths) and waits for the
// window "main" to show the page. `options.env` adds to the program's environment (e.g. LANG,
// which the page's number formats follow, or GTK_THEME=Adwaita:dark for the dark theme).
export async function startProgram(args = [], options = {}) {
  if (!fs.existsSync(PROGRAM)) throw new Error(`${PROGRAM} is not built`);
  const display = await startDisplay();
  const port = await freePort();
  const log = [];
  const proc = spawn(process.env.WEBKIT_WEBDRIVER ?? 'WebKitWebDriver', [`--port=${port}`], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, DISPLAY: display.display, XDG_CONFIG_HOME: reducedMotionConfig(), ...options.env },
  });
  proc.stdout.on('data', (d) => log.push(String(d)));
  proc.stderr.on('data', (d) => log.push(String(d)));
  try {
    await waitForDriver(port, proc, log);
    const caps = new Capabilities({
      'webkitgtk:browserOptions': { binary: PROGRAM, args },
    });
    const driver = await WebDriver.createSession(
      new Executor(new HttpClient(`http://127.0.0.1:${port}`)),
      caps,
    );
    const program = new Program(driver, proc, log, display);
    await program.waitForPage();
    return program;
  } catch (e) {
    proc.kill('SIGTERM');
    display.proc.kill('SIGTERM');
    throw e;
  }
}

// Opens the SQL console window as the page asks the shell for it, and checks the shell agreed.
export async function openConsoleWindow(app) {
  const r = await app.invoke('plugin:webview|create_webview_window', {
    label: 'editor-sql',
    url: '/editor/sql',
    width: 800,
    height: 480,
    title: 'SQL',
  });
  if (!r || r.ok !== true || r.value !== null) throw new Error(`the console window was refused: ${JSON.stringify(r)}`);
}

// A folder of CSV files for one test: {dir, file(name, text)}; removed by remove().
export function csvFolder() {
  const dir = fs.mkdtempSync(path.join(process.env.TMPDIR ?? '/tmp', 'orvel-e2e-'));
  return {
    dir,
    file(name, text = 'a,b\n1,2\n') {
      const p = path.join(dir, name);
      fs.writeFileSync(p, text);
      return p;
    },
    remove() {
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}
