// Pieces of the grid that are plain text or arithmetic.
import { escapeHtml } from "./html_text";

const icon = (name: string, extra = "") => `<i class="fa-solid fa-${name} fa-lg${extra}" aria-hidden="true"></i>`;
const SORT_UP = icon("sort-up");
const SORT_DOWN = icon("sort-down");
const FILTER = icon("filter", " p-0");

// A column header: the name, a sort indicator and the filter button.
export function headerHtml(name: string, sortOrder: string | undefined): string {
  const sort = sortOrder === "asc" ? SORT_UP : sortOrder === "desc" ? SORT_DOWN : "";
  return (
    `<div class="d-flex justify-content-between align-items-center mt-1 w-100">` +
    `<span class="w-100">${escapeHtml(name)}</span>` +
    `<span class="sheet-header-buttons d-flex">` +
    `<button type="button" class="btn btn-sm p-0 sheet-header-sort">${sort}</button>` +
    `<button type="button" class="btn btn-sm p-0 mx-2 sheet-header-filter">${FILTER}</button>` +
    `</span></div>`
  );
}

export type CellValue = string | number | null | undefined;

// The values of every selected range, row by row within a range, range after range. A range
// that starts at a header (-1) counts from the first row or column.
export function selectedValues(
  ranges: readonly (readonly [number, number, number, number])[],
  cell: (row: number, col: number) => CellValue,
): CellValue[] {
  const values: CellValue[] = [];
  for (const [r1, c1, r2, c2] of ranges) {
    const top = Math.max(0, Math.min(r1, r2));
    const bottom = Math.max(r1, r2);
    const left = Math.max(0, Math.min(c1, c2));
    const right = Math.max(c1, c2);
    for (let r = top; r <= bottom; r++) for (let c = left; c <= right; c++) values.push(cell(r, c));
  }
  return values;
}

// Clipboard text as rows of cells: lines at CR LF or LF, empty lines dropped, cells at TAB.
export function clipboardCells(text: string): string[][] {
  return text
    .split(/\r?\n/)
    .filter((line) => line !== "")
    .map((line) => line.split("\t"));
}
