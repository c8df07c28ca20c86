import { describe, expect, it } from "vitest";
import type { ColumnSetting, FilterCondition, SortSetting } from "../sheet/column_settings";
import { buildFilters, buildOrder } from "../sheet/select_args";
import { leadingNumber, numberLiteral, textLiteral } from "../sheet/sql_text";

const col = (n: number, extra: Partial<ColumnSetting> = {}): ColumnSetting => ({
  origin: `col_${n}`,
  name: `C${n}`,
  index: n - 1,
  enable: true,
  width: 150,
  ...extra,
});

describe("the number a text starts with", () => {
  it.each([
    ["12abc", 12],
    ["1,234", 1],
    [".5", 0.5],
    ["  -3.5e2x", -350],
    ["+7", 7],
    ["1e", 1],
    ["abc", null],
    ["", null],
    ["-", null],
    ["Infinity", null],
  ])("%j gives %j", (text, expected) => {
    expect(leadingNumber(text)).toBe(expected);
  });

  it.each([
    [10, "10"],
    [-0, "0"],
    [0.1 + 0.2, "0.30000000000000004"],
    [1e21, "1e+21"],
    [Infinity, "NULL"],
    [NaN, "NULL"],
    [null, "NULL"],
  ])("%j is written as %s", (value, text) => {
    expect(numberLiteral(value)).toBe(text);
  });

  it("texts are quoted with their apostrophes doubled", () => {
    expect(textLiteral("it's 'x'")).toBe("'it''s ''x'''");
    expect(textLiteral("")).toBe("''");
  });
});

describe("order from the column settings", () => {
  const sorted = (sorting: SortSetting, extra: Partial<ColumnSetting> = {}) => [
    col(1),
    col(2, { sorting, ...extra }),
    col(3),
  ];
  it.each<[string, ColumnSetting[], object]>([
    ["none", [col(1), col(2)], {}],
    ["text", sorted({ sortOrder: "asc", sortType: "string" }), { col_2: "asc" }],
    ["number", sorted({ sortOrder: "desc", sortType: "real" }), { col_2_real: "desc" }],
    ["date", sorted({ sortOrder: "desc", sortType: "date" }), { col_2_date: "desc" }],
    ["hidden column's sort not sent", sorted({ sortOrder: "asc", sortType: "real" }, { enable: false }), {}],
  ])("%s", (_, columns, expected) => {
    expect(buildOrder(columns)).toEqual(expected);
  });
});

describe("filters from the column settings", () => {
  const on = (condition: FilterCondition, extra: Partial<ColumnSetting> = {}) =>
    buildFilters([col(1), col(3, { filters: [condition], ...extra })]);

  it.each<[string, FilterCondition, object]>([
    ["equals", { operator: "=", value: "Tokyo" }, { column: "col_3", operator: "=", value: "'Tokyo'" }],
    ["equals empty", { operator: "=", value: "" }, { column: "col_3", operator: "=", value: "''" }],
    ["not equal with apostrophe", { operator: "<>", value: "O'Neil" }, { column: "col_3", operator: "<>", value: "'O''Neil'" }],
    ["contains keeps its wildcards", { operator: "LIKE", value: "50%_x" }, { column: "col_3", operator: "LIKE", value: "'%50%_x%'" }],
    ["contains empty", { operator: "LIKE", value: "" }, { column: "col_3", operator: "LIKE", value: "'%%'" }],
    ["contains apostrophe", { operator: "LIKE", value: "'" }, { column: "col_3", operator: "LIKE", value: "'%''%'" }],
    ["greater, number by default", { operator: ">", value: "10" }, { column: "col_3_real", operator: ">", value: "10" }],
    ["less, number read from its start", { operator: "<", value: " 2.5kg", compareType: "real" }, { column: "col_3_real", operator: "<", value: "2.5" }],
    ["greater than abc", { operator: ">", value: "abc" }, { column: "col_3_real", operator: ">", value: "NULL" }],
    ["greater than 1e999", { operator: ">", value: "1e999" }, { column: "col_3_real", operator: ">", value: "NULL" }],
    ["greater as text", { operator: ">", value: "10", compareType: "string" }, { column: "col_3", operator: ">", value: "'10'" }],
    ["less as text with apostrophe", { operator: "<", value: "a'b", compareType: "string" }, { column: "col_3", operator: "<", value: "'a''b'" }],
  ])("%s", (_, condition, expected) => {
    expect(on(condition)).toEqual([expected]);
  });

  it("a hidden column's conditions still filter", () => {
    expect(on({ operator: "=", value: "x" }, { enable: false })).toEqual([
      { column: "col_3", operator: "=", value: "'x'" },
    ]);
  });

  it("keeps list and condition order, and drops unknown operators", () => {
    const columns = [
      col(2, { filters: [{ operator: "LIKE", value: "a" }, { operator: "!=" as never, value: "b" }] }),
      col(1, { filters: [{ operator: "<", value: "3" }] }),
      col(4),
    ];
    expect(buildFilters(columns)).toEqual([
      { column: "col_2", operator: "LIKE", value: "'%a%'" },
      { column: "col_1_real", operator: "<", value: "3" },
    ]);
  });
});
