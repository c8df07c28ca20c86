// Per-column display settings of a sheet, and the page-wide memory of them.
//
// The records are shared: the view's column list and the cache entry of its table hold the same
// objects, so a width or a sort set through one is seen through the other. Whenever the view's
// list changes it is replaced by a new array of the same records, and the cache follows.

export type SortOrder = "asc" | "desc";
export type SortType = "string" | "real" | "date";

export type SortSetting = {
  sortOrder: SortOrder;
  sortType: SortType;
};

export type FilterOperator = "=" | "<>" | "LIKE" | ">" | "<";

export type FilterCondition = {
  operator: FilterOperator;
  value: string;
  // Used with ">" and "<" only; missing means "real".
  compareType?: "real" | "string";
};

export type ColumnSetting = {
  origin: string; // col_N in the sheet table
  name: string; // display name in the grid header
  index: number; // place among the sheet's columns when last learnt, or after a move
  enable: boolean; // shown: requested, shown and exported
  width: number; // pixels
  sorting?: SortSetting;
  filters?: FilterCondition[];
};

export const DEFAULT_COLUMN_WIDTH = 150;

// Table name → that sheet's column list. Lives for the page; never cleared, so a closed sheet's
// entry stays.
export type ColumnSettingsCache = Map<string, ColumnSetting[]>;

export const columnSettingsCache: ColumnSettingsCache = new Map();

export function cachedColumns(table: string, cache: ColumnSettingsCache = columnSettingsCache): ColumnSetting[] {
  return cache.get(table) ?? [];
}

// Stores a new list of the same records under the table.
export function rememberColumns(
  table: string,
  columns: readonly ColumnSetting[],
  cache: ColumnSettingsCache = columnSettingsCache,
): void {
  cache.set(table, [...columns]);
}

export function shownColumns(columns: readonly ColumnSetting[]): ColumnSetting[] {
  return columns.filter((c) => c.enable);
}

const LETTERS = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Spreadsheet column letters in bijective base 26: 0 → A, 25 → Z, 26 → AA, 702 → AAA.
export function letterName(place: number): string {
  let p = place;
  let name = "";
  while (p >= 0) {
    name = LETTERS[p % 26] + name;
    p = Math.floor(p / 26) - 1;
  }
  return name;
}

const FIXED_COLUMNS = new Set(["id", "ordinal", "ordinal_id", "deleted_at"]);

// The column list after `invoke_info` answered `names`: known records are renamed to their
// letter, re-placed and shown again (width, sort and conditions stay); new ones are appended.
// Returns a new list; the records of `columns` are updated in place.
export function learnColumns(columns: readonly ColumnSetting[], names: readonly string[]): ColumnSetting[] {
  const next = [...columns];
  let p = 0;
  for (const origin of names) {
    if (FIXED_COLUMNS.has(origin)) continue;
    const known = next.find((c) => c.origin === origin);
    if (known) {
      known.name = letterName(p);
      known.index = p;
      known.enable = true;
    } else {
      next.push({ origin, name: letterName(p), index: p, enable: true, width: DEFAULT_COLUMN_WIDTH });
    }
    p++;
  }
  return next;
}
