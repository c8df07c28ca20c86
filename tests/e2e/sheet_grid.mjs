// Reading and driving the sheet view's grid as a user does: through its DOM, the mouse and the
// keyboard. Only the rows the grid has rendered can be read; the tests stay near the top.
import { Key, By } from 'selenium-webdriver';

// The page groups digits as the user's locale does; the C locale of a bare test machine has no
// grouping, so the tests name a locale that has one.
export const GROUPED_DIGITS = { LANG: 'en_US.UTF-8', LC_ALL: '' };

// The view on screen once it shows a fetched page: {table, range, total, headers, rows}, with
// rows as {header, cells} in grid order.
export async function readSheet(app) {
  return app.run(`
    const view = document.querySelector('[data-testid="sheet-view"]');
    if (!view) return null;
    const master = view.querySelector('.ht_master .htCore');
    const colHeads = view.querySelector('.ht_clone_top .htCore thead tr');
    const rows = master ? [...master.querySelectorAll('tbody tr')].map((tr) => ({
      header: tr.querySelector('th')?.textContent ?? '',
      cells: [...tr.querySelectorAll('td')].map((td) => td.textContent.replace(/\u00a0/g, ' ')),
    })) : [];
    return {
      table: view.dataset.table,
      range: view.querySelector('[data-testid="range-text"]')?.textContent ?? '',
      total: view.querySelector('[data-testid="total-text"]')?.textContent ?? '',
      headers: colHeads ? [...colHeads.querySelectorAll('th')].slice(1).map((th) => th.textContent) : [],
      busy: document.querySelector('.loading-overlay') !== null,
      rows,
    };`);
}

// Waits until the view shows a sheet for which `ready(sheet)` holds; returns that sheet.
export function waitForSheet(app, ready, what) {
  return app.waitFor(async () => {
    const sheet = await readSheet(app);
    return sheet && !sheet.busy && sheet.rows.length > 0 && ready(sheet) ? sheet : null;
  }, what, 60000);
}

// The grid cell element at grid row `row`, column `col` (both from 0, among rendered rows).
export function cell(app, row, col) {
  return app.driver.findElement(
    By.css(`[data-testid="sheet-view"] .ht_master .htCore tbody tr:nth-child(${row + 1}) td:nth-of-type(${col + 1})`),
  );
}

// The row header of grid row `row` (from the frozen left column the grid draws over the rows).
export function rowHeader(app, row) {
  return app.driver.findElement(
    By.css(`[data-testid="sheet-view"] .ht_clone_left .htCore tbody tr:nth-child(${row + 1}) th`),
  );
}

// Runs `act` (which finds its elements afresh) again when the grid redrew a cell it had found:
// the grid replaces its cells on every render.
export async function fresh(act, tries = 5) {
  for (let i = 1; ; i++) {
    try {
      return await act();
    } catch (e) {
      if (e.name !== 'StaleElementReferenceError' || i >= tries) throw e;
    }
  }
}

export async function clickCell(app, row, col) {
  await fresh(async () => app.driver.actions().click(await cell(app, row, col)).perform());
}

// Selects cells from (row, col) to (row2, col2) with a click and a shift-click.
export async function selectRange(app, row, col, row2, col2) {
  await fresh(async () => {
    const from = await cell(app, row, col);
    const to = await cell(app, row2, col2);
    await app.driver.actions().click(from).keyDown(Key.SHIFT).click(to).keyUp(Key.SHIFT).perform();
  });
}

// Types `text` over the cell at (row, col) and commits it with Enter, as a user does.
export async function typeInto(app, row, col, text) {
  await clickCell(app, row, col);
  await app.driver.actions().sendKeys(text).perform();
  await app.driver.actions().sendKeys(Key.ENTER).perform();
  await app.waitFor(async () => (await readSheet(app)).rows[row]?.cells[col] === text, `the cell to read ${text}`);
}

// Opens the grid's context menu on (row, col) and chooses the item with text `label`.
export async function menu(app, row, col, label) {
  await fresh(async () => app.driver.actions().contextClick(await cell(app, row, col)).perform());
  await fresh(async () => {
    const item = await app.waitFor(async () => {
      for (const td of await app.driver.findElements(By.css('.htContextMenu .htCore td'))) {
        if ((await td.getText()).trim() === label) return td;
      }
      return null;
    }, `the menu item ${label}`);
    await app.driver.actions().click(item).perform();
  });
}

// Clicks the toolbar button with element id `id` once it is enabled.
export async function toolbar(app, id) {
  const button = await app.waitFor(async () => {
    const b = await app.driver.findElement(By.id(id));
    return (await b.isEnabled()) ? b : null;
  }, `the button ${id} to be enabled`);
  await app.driver.actions().click(button).perform();
}

// Rows of a sheet read with invoke_select through the page's bridge, as [id-less data rows].
export async function select(app, table, args) {
  const r = await app.invoke('invoke_select', {
    table,
    columns: ['col_1', 'col_2', 'col_3'],
    offset: 0,
    limit: 0,
    order: {},
    filters: [],
    ...args,
  });
  if (!r.ok) throw new Error(`invoke_select: ${r.error}`);
  return r.value;
}
