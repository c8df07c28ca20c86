import { describe, expect, it } from "vitest";
import { letterName, learnColumns, type ColumnSetting } from "./column_settings";
import { moveColumns } from "./column_move";
import {
  lastOffset,
  nextDisabled,
  nextOffset,
  pageSizeLabel,
  prevOffset,
  rangeText,
  rowHeaderText,
  totalText,
} from "./paging";
import { buildFilters, buildOrder } from "./select_args";
import { clipboardCells, selectedValues } from "./grid_parts";

describe("letter names", () => {
  it.each([
    [0, "A"],
    [25, "Z"],
    [26, "AA"],
    [27, "AB"],
    [51, "AZ"],
    [52, "BA"],
    [701, "ZZ"],
    [702, "AAA"],
  ])("%i is %s", (p, name) => expect(letterName(p)).toBe(name));
});

describe("paging", () => {
  it("walks a sheet of 2,500 rows by 1,000: the last page overlaps", () => {
    const offsets = [0];
    while (!nextDisabled(offsets[offsets.length - 1], 1000, 2500))
      offsets.push(nextOffset(offsets[offsets.length - 1], 1000, 2500));
    expect(offsets).toEqual([0, 1000, 1500]);
    expect(prevOffset(500, 1000)).toBe(0);
  });

  it.each([
    // offset, size, total, grid rows, last offset, range
    [4000, 1000, 5000, 1000, 4000, "4,001-5,000件"],
    [0, 1000, 5000, 1000, 4000, "1-1,000件"],
    [0, 1000, 300, 300, 0, "1-300件"],
    [0, 0, 1234, 1234, 1234, "1-1,234件"],
    [0, 1000, 0, 1, 0, "1-1件"],
    [0, 1000, 1000, 1002, 0, "1,002-1,002件"],
  ])("offset %i size %i total %i rows %i", (offset, size, total, rows, last, range) => {
    expect(lastOffset(size, total)).toBe(last);
    expect(rangeText(offset, size, total, rows)).toBe(range);
  });

  it("labels sizes, totals and row headers", () => {
    expect([pageSizeLabel(1000), pageSizeLabel(0), totalText(12345)]).toEqual(["1,000 件", "全て", "全 12,345 件"]);
    expect([rowHeaderText(1234), rowHeaderText(null), rowHeaderText(-3.5), rowHeaderText(0)]).toEqual([
      "1,234",
      "[new]",
      "[new]",
      "[new]",
    ]);
  });
});

const col = (origin: string, extra: Partial<ColumnSetting> = {}): ColumnSetting => ({
  origin,
  name: origin,
  index: 0,
  enable: true,
  width: 150,
  ...extra,
});

describe("columns", () => {
  it("learning keeps widths, sorts and conditions but resets names and hiding", () => {
    const kept = col("col_2", { name: "city", enable: false, width: 80, sorting: { sortOrder: "asc", sortType: "real" } });
    const next = learnColumns([kept], ["id", "col_1", "col_2", "ordinal", "deleted_at", "ordinal_id"]);
    expect(next.map((c) => [c.origin, c.name, c.index, c.enable, c.width])).toEqual([
      ["col_2", "B", 1, true, 80],
      ["col_1", "A", 0, true, 150],
    ]);
    expect(next[0]).toBe(kept);
    expect(kept.sorting).toEqual({ sortOrder: "asc", sortType: "real" });
  });

  it.each([
    // moved grid positions, target, resulting origins (col_2 hidden)
    [[0], 2, ["col_2", "col_3", "col_1", "col_4"]],
    [[2], 0, ["col_4", "col_1", "col_2", "col_3"]],
    [[0], 3, ["col_2", "col_3", "col_4", "col_1"]],
    [[1, 0], 3, ["col_2", "col_4", "col_1", "col_3"]],
  ])("moves %j to %i", (moved, target, origins) => {
    const list = [col("col_1"), col("col_2", { enable: false }), col("col_3"), col("col_4")];
    const next = moveColumns(list, moved, target);
    expect(next.map((c) => c.origin)).toEqual(origins);
    expect(next.map((c) => c.index)).toEqual([0, 1, 2, 3]);
  });

  it("builds the sort of shown columns and the conditions of all columns", () => {
    const list = [
      col("col_1", { enable: false, sorting: { sortOrder: "asc", sortType: "string" }, filters: [{ operator: "=", value: "it's" }] }),
      col("col_2", {
        sorting: { sortOrder: "desc", sortType: "date" },
        filters: [
          { operator: "LIKE", value: "50%" },
          { operator: ">", value: "10abc" },
          { operator: "<", value: "9", compareType: "string" },
          { operator: ">", value: "abc", compareType: "real" },
        ],
      }),
    ];
    expect(buildOrder(list)).toEqual({ col_2_date: "desc" });
    expect(buildFilters(list)).toEqual([
      { column: "col_1", operator: "=", value: "'it''s'" },
      { column: "col_2", operator: "LIKE", value: "'%50%%'" },
      { column: "col_2_real", operator: ">", value: "10" },
      { column: "col_2", operator: "<", value: "'9'" },
      { column: "col_2_real", operator: ">", value: "NULL" },
    ]);
  });
});

describe("selection and clipboard", () => {
  it("collects ranges row by row, range after range", () => {
    const cell = (r: number, c: number) => `${r}${c}`;
    expect(selectedValues([[1, 1, 0, 0], [-1, 2, 1, 2]], cell)).toEqual(["00", "01", "10", "11", "02", "12"]);
  });

  it("splits clipboard text into lines and cells", () => {
    expect(clipboardCells("a\tb\r\n\r\nc\n")).toEqual([["a", "b"], ["c"]]);
  });
});
