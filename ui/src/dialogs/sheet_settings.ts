// The sheet settings dialog's working copy and how its result reaches the view and the core.
import { invoke } from "../bridge";
import type { SheetEntry } from "../logic/sheets";
import { rememberColumns, type ColumnSetting } from "../sheet/column_settings";

export type SheetSettings = { table: string; columns: ColumnSetting[] };

// Copies of the view's records, so edits in the dialog stay there until applied.
export function workingCopy(columns: readonly ColumnSetting[]): ColumnSetting[] {
  return columns.map((c) => ({
    ...c,
    sorting: c.sorting && { ...c.sorting },
    filters: c.filters?.map((f) => ({ ...f })),
  }));
}

export function shownCountText(columns: readonly ColumnSetting[]): string {
  return `${columns.filter((c) => c.enable).length} / ${columns.length} 列表示中`;
}

// The grid's first row as display names. `gridOrigins` names the grid's columns in grid order
// (the view's shown columns); each cell names its own column, if that column is shown in the
// working copy. When the copy shows the same columns as the grid this is simply "the c-th cell
// names the c-th shown column"; a column unticked in the dialog but still on the grid does not
// shift the names of the columns after it. Hidden columns keep their names, and an empty cell
// leaves the name as it was.
export function headerRowNames(
  columns: readonly ColumnSetting[],
  firstRow: readonly unknown[],
  gridOrigins: readonly string[],
): ColumnSetting[] {
  const cellOf = new Map<string, unknown>();
  gridOrigins.forEach((origin, c) => cellOf.set(origin, firstRow[c]));
  return columns.map((column) => {
    if (!column.enable) return column;
    const cell = cellOf.get(column.origin);
    const text = cell === null || cell === undefined ? "" : String(cell);
    return text === "" ? column : { ...column, name: text };
  });
}

// What the view gives the apply step.
export type SettingsTarget = {
  file: SheetEntry;
  setColumns: (columns: ColumnSetting[]) => void;
  setFiles: (update: (files: SheetEntry[]) => SheetEntry[]) => void;
  // Fetches again on the next display frame.
  refresh: () => void;
};

// Applies the dialog: the column settings at once; the table name through the core only when it
// changed. A renamed sheet keeps its entry's place in the list (so it stays the active one) and
// its column settings move with it to the new name. Resolves once the core has answered.
export async function applySheetSettings(result: SheetSettings, target: SettingsTarget): Promise<void> {
  const columns = [...result.columns];
  target.setColumns(columns);
  const old = target.file.table;
  if (result.table === old) {
    target.refresh();
    return;
  }
  try {
    await invoke("invoke_table_name_change", { old, new: result.table });
  } catch (e) {
    console.error("テーブル名変更エラー:", e);
    return;
  }
  // Before the list changes: the view made for the new name reads its settings from here.
  rememberColumns(result.table, columns);
  carryLook(result.table, columns);
  target.setFiles((files) => files.map((f) => (f.table === old ? { ...f, table: result.table } : f)));
}

// Display names and hidden flags are reset whenever a view learns its columns. A rename makes a
// new view, which learns at once; what the user set just before should survive that learning,
// so it is kept here for the first learning under the new name.
type Look = { name: string; enable: boolean };
const carried = new Map<string, Map<string, Look>>();

function carryLook(table: string, columns: readonly ColumnSetting[]): void {
  carried.set(table, new Map(columns.map((c) => [c.origin, { name: c.name, enable: c.enable }])));
}

// Called by the view after it has learnt its columns: gives back the names and hidden flags that
// a rename carried to this table, once. Records are changed in place; returns whether any was.
export function restoreCarriedLook(table: string, columns: readonly ColumnSetting[]): boolean {
  const look = carried.get(table);
  if (!look) return false;
  carried.delete(table);
  for (const c of columns) {
    const l = look.get(c.origin);
    if (l) {
      c.name = l.name;
      c.enable = l.enable;
    }
  }
  return true;
}
