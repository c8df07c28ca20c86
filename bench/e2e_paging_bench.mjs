// The time from a paging click in the sheet view to the painted grid, in the real program (the
// test build under the caller's display), on a sheet of 1,000,000 imported rows, for pages of
// 1,000 and of 50,000 rows; then, on pages of 1,000 rows, the time from "適用" in the sort
// dialog to the painted grid, for a number sort and a text sort. Run through
// bench/e2e_paging.sh, which starts Xvfb.
//
//   node bench/e2e_paging_bench.mjs [rows]     (default 1,000,000 rows of 5 columns)
//
// A click is timed inside the page: from just before the button's click to the first animation
// frame after the new page's first row header is in the grid and the busy layer is gone, i.e.
// the frame that paints it.
import fs from 'node:fs';
import path from 'node:path';

import { csvFolder, startProgram } from '../tests/e2e/harness.mjs';
import { GROUPED_DIGITS } from '../tests/e2e/sheet_grid.mjs';

const ROWS = Number(process.argv[2] ?? 1000000);
const CLICKS = Number(process.env.CLICKS ?? 5);

function writeCsv(file, rows) {
  const fd = fs.openSync(file, 'w');
  const chunk = 10000;
  for (let start = 1; start <= rows; start += chunk) {
    let text = '';
    for (let x = start; x < Math.min(start + chunk, rows + 1); x++)
      text += `${x},cell ${x * 2},${x * 3}.5,name ${x % 977},2024-01-${String((x % 28) + 1).padStart(2, '0')}\n`;
    fs.writeSync(fd, text);
  }
  fs.closeSync(fd);
}

const CLICK_TO_PAINT = `
  const [id, expected, done] = arguments;
  const view = document.querySelector('[data-testid="sheet-view"]');
  const firstHeader = () => view.querySelector('.ht_clone_left .htCore tbody tr th')?.textContent;
  const t0 = performance.now();
  document.getElementById(id).click();
  const frame = () => {
    if (firstHeader() === expected && !document.querySelector('.loading-overlay')) {
      requestAnimationFrame(() => done(performance.now() - t0));
      return;
    }
    if (performance.now() - t0 > 60000) return done(-1);
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

// From the click on "適用" in the sort dialog to the frame that paints the sorted grid: the first
// row's cell of the sorted column holds the expected text and the dialog and busy layer are gone.
const APPLY_TO_PAINT = `
  const [column, expected, done] = arguments;
  const apply = [...document.querySelectorAll('.modal.show button')].find((b) => b.textContent.includes('適用'));
  const firstCell = () =>
    document.querySelectorAll('.ht_master .htCore tbody tr')[0]?.querySelectorAll('td')[column]?.textContent
      .split(String.fromCharCode(160)).join(' '); // the grid draws spaces as no-break spaces
  const t0 = performance.now();
  apply.click();
  const frame = () => {
    if (firstCell() === expected && !document.querySelector('.modal') && !document.querySelector('.loading-overlay')) {
      requestAnimationFrame(() => done(performance.now() - t0));
      return;
    }
    if (performance.now() - t0 > 110000) return done('never painted; first cell ' + JSON.stringify(firstCell()));
    requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);`;

const grouped = (n) => n.toLocaleString('en-US');

async function main() {
  const files = csvFolder();
  const csv = path.join(files.dir, 'million.csv');
  let app;
  try {
    let t = Date.now();
    writeCsv(csv, ROWS);
    console.log(`wrote ${grouped(ROWS)} rows (${(fs.statSync(csv).size / 1e6).toFixed(0)} MB) in ${Date.now() - t} ms`);
    t = Date.now();
    app = await startProgram([csv], { env: GROUPED_DIGITS });
    const totalText = `全 ${grouped(ROWS)} 件`;
    await app.waitFor(
      () =>
        app.run(
          `const v = document.querySelector('[data-testid="sheet-view"]');
           return !!v && v.querySelector('[data-testid="total-text"]').textContent === arguments[0] &&
                  document.querySelector('.sheet-tab-nav .spinner, .sheet-tab-nav .fa-spinner') === null &&
                  !document.querySelector('.loading-overlay');`,
          totalText,
        ),
      'the import to finish',
      600000,
    );
    console.log(`imported and shown in ${Date.now() - t} ms`);

    const measure = async (pageSize) => {
      const times = [];
      for (let i = 1; i <= CLICKS; i++) {
        const expected = grouped(pageSize * i + 1);
        const ms = await app.driver.executeAsyncScript(CLICK_TO_PAINT, 'pagination-next', expected);
        if (ms < 0) throw new Error(`page from ${expected} never painted`);
        times.push(ms);
      }
      const mean = times.reduce((a, b) => a + b, 0) / times.length;
      console.log(
        `page of ${String(grouped(pageSize)).padStart(6)}: click to painted grid ${mean.toFixed(0)} ms mean, ` +
          `${Math.max(...times).toFixed(0)} ms worst over ${CLICKS} clicks [${times.map((x) => x.toFixed(0)).join(', ')}]`,
      );
    };

    await app.driver.manage().setTimeouts({ script: 120000 });
    await measure(1000);

    await app.run(`document.getElementById('limit-dropdown').click();`);
    await app.waitFor(
      () =>
        app.run(`const item = [...document.querySelectorAll('.dropdown-menu.show .dropdown-item')]
                   .find((el) => el.textContent.trim() === '50,000 件');
                 if (item) item.click();
                 return !!item;`),
      'the page size 50,000',
    );
    await app.waitFor(
      () =>
        app.run(`return document.querySelector('.ht_clone_left .htCore tbody tr th')?.textContent === '1' &&
                        !document.querySelector('.loading-overlay');`),
      'the first page of 50,000',
      120000,
    );
    await measure(50000);

    const pageSize = async (label) => {
      await app.run(`document.getElementById('limit-dropdown').click();`);
      await app.waitFor(
        () =>
          app.run(
            `const item = [...document.querySelectorAll('.dropdown-menu.show .dropdown-item')]
               .find((el) => el.textContent.trim() === arguments[0]);
             if (item) item.click();
             return !!item;`,
            label,
          ),
        `the page size ${label}`,
      );
      await app.waitFor(
        () =>
          app.run(`return document.querySelector('.ht_clone_left .htCore tbody tr th')?.textContent === '1' &&
                          !document.querySelector('.loading-overlay');`),
        `the first page of ${label}`,
        120000,
      );
    };
    await pageSize('1,000 件');

    // A sort chosen in the dialog of a column's header, timed from "適用" (the ranking of the
    // sheet is already known from the pages read before, as when a user sorts an open sheet).
    const sortBy = async (what, column, order, type, expected) => {
      await app.run(`document.querySelectorAll('.ht_clone_top .sheet-header-filter')[arguments[0]].click();`, column);
      await app.waitFor(() => app.run(`return !!document.querySelector('.modal.show #sort-order');`), 'the sort dialog');
      await new Promise((r) => setTimeout(r, 400)); // the fade-in
      for (const [id, value] of [['sort-order', order], ['sort-type', type]]) {
        await app.waitFor(() => app.run(`return !!document.getElementById(arguments[0]);`, id), `#${id}`);
        await app.run(
          `const el = document.getElementById(arguments[0]);
           Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(el, arguments[1]);
           el.dispatchEvent(new Event('change', { bubbles: true }));`,
          id,
          value,
        );
      }
      const ms = await app.driver.executeAsyncScript(APPLY_TO_PAINT, column, expected);
      if (typeof ms !== 'number') throw new Error(`the ${what} sort: ${ms}`);
      console.log(`sort ${what.padEnd(12)}: "適用" to painted grid ${ms.toFixed(0)} ms`);
    };
    await sortBy('number desc', 2, 'desc', 'real', `${ROWS * 3}.5`);
    await sortBy('text asc', 3, 'asc', 'string', 'name 0');
    await sortBy('date desc', 4, 'desc', 'date', '2024-01-28');
  } finally {
    await app?.quit();
    files.remove();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
