// The grid's methods as this page uses them; the library's own typings of hooks and settings
// are too narrow for its real signatures.
// The library's full build carries its own script additions and date and number helpers.
import Handsontable from "handsontable/dist/handsontable.full.js";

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

export function createGrid(el: HTMLElement, settings: Record<string, unknown>): Grid {
  return new Handsontable(el, settings) as unknown as Grid;
}
