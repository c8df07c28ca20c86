import { describe, expect, it } from "vitest";
import type { ColumnSetting } from "../sheet/column_settings";
import { applySortFilter, dialogStateOf } from "./sort_filter";
import { buildOrder } from "../sheet/select_args";

const list = (): ColumnSetting[] => [
  { origin: "col_1", name: "A", index: 0, enable: true, width: 150, sorting: { sortOrder: "asc", sortType: "real" }, filters: [{ operator: "=", value: "a" }] },
  { origin: "col_2", name: "B", index: 1, enable: true, width: 150 },
];

describe("applying the sort and filter dialog", () => {
  it("sorting another column leaves only that one sorted and keeps the others' conditions", () => {
    const before = list();
    const after = applySortFilter(before, "col_2", "desc", "date", [{ operator: ">", value: "3" }]);
    expect(after).not.toBe(before);
    expect(after[0]).toBe(before[0]); // same records, shared with the cache
    expect(after[0].sorting).toBeUndefined();
    expect(after[0].filters).toEqual([{ operator: "=", value: "a" }]);
    expect(after[1].sorting).toEqual({ sortOrder: "desc", sortType: "date" });
    expect(after[1].filters).toEqual([{ operator: ">", value: "3" }]);
    expect(buildOrder(after)).toEqual({ col_2_date: "desc" });
  });

  it("no order removes the column's sort; no conditions clears its filters", () => {
    const after = applySortFilter(list(), "col_1", "none", "real", []);
    expect(after[0].sorting).toBeUndefined();
    expect(after[0].filters).toEqual([]);
  });

  it("stores copies, so the dialog's later edits do not reach the column", () => {
    const conditions = [{ operator: "=" as const, value: "x" }];
    const after = applySortFilter(list(), "col_2", "asc", "string", conditions);
    conditions[0].value = "changed";
    expect(after[1].filters).toEqual([{ operator: "=", value: "x" }]);
  });
});

describe("what the dialog opens with", () => {
  it("the edited column's own sort and conditions, as copies", () => {
    const columns = list();
    const state = dialogStateOf(columns[0]);
    expect(state).toEqual({ order: "asc", type: "real", conditions: [{ operator: "=", value: "a" }] });
    state.conditions[0].value = "b";
    expect(columns[0].filters![0].value).toBe("a");
  });

  it("no sort: none and text", () => {
    expect(dialogStateOf(list()[1])).toEqual({ order: "none", type: "string", conditions: [] });
  });
});
