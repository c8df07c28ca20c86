// The sort and filter dialog's choices and how they land in a sheet's column list.
import type {
  ColumnSetting,
  FilterCondition,
  FilterOperator,
  SortOrder,
  SortType,
} from "../sheet/column_settings";

export type DialogOrder = "none" | SortOrder;
export type CompareType = "real" | "string";

type Option<T> = { label: string; value: T };

export const SORT_TYPES: Option<SortType>[] = [
  { label: "数値", value: "real" },
  { label: "日付", value: "date" },
  { label: "テキスト", value: "string" },
];

export const OPERATORS: (Option<FilterOperator> & { icon: string })[] = [
  { label: "等しい", value: "=", icon: "equals" },
  { label: "等しくない", value: "<>", icon: "not-equal" },
  { label: "含む", value: "LIKE", icon: "magnifying-glass" },
  { label: "より大きい", value: ">", icon: "greater-than" },
  { label: "より小さい", value: "<", icon: "less-than" },
];

export const COMPARE_TYPES: Option<CompareType>[] = [
  { label: "数値として比較", value: "real" },
  { label: "文字として比較", value: "string" },
];

export const SORT_ORDERS: Option<DialogOrder>[] = [
  { label: "並べ替えなし", value: "none" },
  { label: "昇順 (小→大)", value: "asc" },
  { label: "降順 (大→小)", value: "desc" },
];

export function operatorIcon(operator: string): string {
  return OPERATORS.find((o) => o.value === operator)?.icon ?? "equals";
}

export type SortFilterState = { order: DialogOrder; type: SortType; conditions: FilterCondition[] };

// What the dialog shows when it opens on a column: that column's own sort and conditions
// (copies, so editing in the dialog leaves the column alone until applied).
export function dialogStateOf(column: ColumnSetting | undefined): SortFilterState {
  return {
    order: column?.sorting?.sortOrder ?? "none",
    type: column?.sorting?.sortType ?? "string",
    conditions: (column?.filters ?? []).map((c) => ({ ...c })),
  };
}

// Applies the dialog to the list: the edited column gets the sort (or none) and the conditions;
// every other column loses its sort, since one column is sorted at a time, and keeps its
// conditions. Records are changed in place (they are shared with the cache); the result is a
// new list of the same records.
export function applySortFilter(
  columns: readonly ColumnSetting[],
  origin: string,
  order: DialogOrder,
  type: SortType,
  conditions: readonly FilterCondition[],
): ColumnSetting[] {
  for (const c of columns) {
    if (c.origin === origin) {
      if (order === "none") delete c.sorting;
      else c.sorting = { sortOrder: order, sortType: type };
      c.filters = conditions.map((f) => ({ ...f }));
    } else {
      delete c.sorting;
    }
  }
  return [...columns];
}
