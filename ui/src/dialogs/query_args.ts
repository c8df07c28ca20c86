// The sort and filter arguments of `invoke_select` (and of an export of the page on screen),
// built from a sheet's column settings. Every value goes into the core's SQL as a literal, so
// texts are quoted here and numbers are written only when finite.
import type { ColumnSetting, FilterCondition } from "../sheet/column_settings";

export type Order = { [key: string]: "asc" | "desc" };
export type Filter = { column: string; operator: string; value: string };

// A single-quoted SQL text literal; quotes inside are doubled.
export function textLiteral(value: string): string {
  return "'" + value.replace(/'/g, "''") + "'";
}

// The shortest decimal text that reads back as the same double (−0 as 0); NULL when missing or
// not finite.
export function numberLiteral(value: number | null): string {
  if (value === null || !Number.isFinite(value)) return "NULL";
  return String(value);
}

const LEADING_NUMBER = /^\s*([+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?)/;

// The number a text starts with, as cells are read for their number shadow column:
// "12abc" → 12, "1,234" → 1, ".5" → 0.5, "abc" → null.
export function leadingNumber(text: string): number | null {
  const m = LEADING_NUMBER.exec(text);
  return m ? Number(m[1]) : null;
}

// The sort key of the one sorted shown column, if any. Hidden columns' sorts are not sent.
export function buildOrder(columns: readonly ColumnSetting[]): Order {
  const order: Order = {};
  for (const c of columns) {
    if (!c.enable || !c.sorting) continue;
    const { sortType, sortOrder } = c.sorting;
    const key = sortType === "real" ? c.origin + "_real" : sortType === "date" ? c.origin + "_date" : c.origin;
    order[key] = sortOrder;
  }
  return order;
}

function conditionFilter(origin: string, condition: FilterCondition): Filter | null {
  const { operator, value } = condition;
  switch (operator) {
    case "=":
    case "<>":
      return { column: origin, operator, value: textLiteral(value) };
    case "LIKE":
      return { column: origin, operator, value: textLiteral("%" + value + "%") };
    case ">":
    case "<":
      if (condition.compareType === "string") return { column: origin, operator, value: textLiteral(value) };
      return { column: origin + "_real", operator, value: numberLiteral(leadingNumber(value)) };
    default:
      return null;
  }
}

// Every condition of every column, hidden ones included: a hidden column still filters.
export function buildFilters(columns: readonly ColumnSetting[]): Filter[] {
  const filters: Filter[] = [];
  for (const c of columns) {
    for (const condition of c.filters ?? []) {
      const f = conditionFilter(c.origin, condition);
      if (f) filters.push(f);
    }
  }
  return filters;
}
