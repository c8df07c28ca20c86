// The `order` and `filters` arguments of a page request, from the column settings.
import type { ColumnSetting } from "./column_settings";
import { leadingNumber, numberLiteral, textLiteral } from "./sql_text";

export type Filter = { column: string; operator: string; value: string };

const SORT_SUFFIX = { string: "", real: "_real", date: "_date" } as const;

// Only shown columns sort; the core gets at most one key.
export function buildOrder(columns: readonly ColumnSetting[]): Record<string, string> {
  const order: Record<string, string> = {};
  for (const c of columns) {
    if (!c.enable || !c.sorting) continue;
    order[c.origin + (SORT_SUFFIX[c.sorting.sortType] ?? "")] = c.sorting.sortOrder;
  }
  return order;
}

// Every column's conditions filter, hidden columns' too.
export function buildFilters(columns: readonly ColumnSetting[]): Filter[] {
  const filters: Filter[] = [];
  for (const c of columns) {
    for (const f of c.filters ?? []) {
      switch (f.operator) {
        case "=":
        case "<>":
          filters.push({ column: c.origin, operator: f.operator, value: textLiteral(f.value) });
          break;
        case "LIKE":
          filters.push({ column: c.origin, operator: "LIKE", value: textLiteral(`%${f.value}%`) });
          break;
        case ">":
        case "<":
          if (f.compareType === "string") {
            filters.push({ column: c.origin, operator: f.operator, value: textLiteral(f.value) });
          } else {
            filters.push({
              column: c.origin + "_real",
              operator: f.operator,
              value: numberLiteral(leadingNumber(f.value)),
            });
          }
          break;
      }
    }
  }
  return filters;
}
