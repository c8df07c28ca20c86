// The grid's methods as this page uses them; the library's own typings of hooks and settings
// are too narrow for its real signatures.
// The library's full build carries its own script additions and date and number helpers.
import Handsontable from "handsontable/dist/handsontable.full.js";
import { inertTableHtml } from "./html_text";

/* eslint-disable @typescript-eslint/no-explicit-any */
export type Grid = {
  addHook(name: string, fn: (...args: any[]) => any): void;
  updateSettings(settings: Record<string, unknown>): void;
  alter(action: string, index: number, amount: number, source: string): void;
  getDataAtRow(row: number): unknown[];
  getDataAtCell(row: number, col: number): unknown;
  setDataAtCell(row: number, col: number, value: unknown, source: string): void;
  getSelected(): [number, number, number, number][] | undefined;
  getSelectedLast(): [number, number, number, number] | undefined;
  selectCells(ranges: [number, number, number, number][], scrollToCell?: boolean): boolean;
  countRows(): number;
  countCols(): number;
  render(): void;
  destroy(): void;
  getPlugin(name: string): any;
  undoRedo?: { doneActions: unknown[]; undoneActions: unknown[]; clear(): void };
};

// What the sheet's grid and the console's share: a click beside the grid keeps its selection;
// the keys stop at the grid's edges; a cell's text shows on one line and is stored untrimmed;
// only the rows in view are drawn.
export const SHARED_GRID_SETTINGS = {
  outsideClickDeselects: false,
  autoWrapRow: false,
  autoWrapCol: false,
  wordWrap: false,
  trimWhitespace: false,
  renderAllRows: false,
} as const;

export function createGrid(el: HTMLElement, settings: Record<string, unknown>): Grid {
  const grid = new Handsontable(el, settings) as unknown as Grid;
  readPastedTablesAsText(grid);
  return grid;
}

// The grid's paste reads a copied HTML table by writing it into an element of the page, where
// an image in it loads and its handlers run. The plug-in calls its handler through the
// instance, so the handler is given the table rebuilt from its cells' texts instead.
function readPastedTablesAsText(grid: Grid) {
  const plugin = grid.getPlugin("copyPaste");
  if (typeof plugin?.onPaste !== "function") return;
  const own = plugin.onPaste.bind(plugin) as (event?: unknown) => void;
  plugin.onPaste = (event?: ClipboardEvent) => {
    const data = event?.clipboardData;
    if (!event || !data) return own(event);
    own({
      preventDefault: () => event.preventDefault(),
      clipboardData: {
        getData: (type: string) => (type === "text/html" ? inertTableHtml(data.getData("text/html")) : data.getData(type)),
      },
    });
  };
}
