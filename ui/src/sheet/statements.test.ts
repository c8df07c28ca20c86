import { describe, expect, it } from "vitest";
import { leadingNumber, numberLiteral, quoteIdent, textLiteral } from "./sql_text";
import {
  ordinalInsertStatement,
  pendingRowDeleteStatement,
  pendingRowUpdateStatement,
  rowInsertStatement,
  rowUpdateStatement,
  setList,
  softDeleteStatement,
} from "./statements";

const sp = (n: number) => " ".repeat(n);

describe("literals", () => {
  it.each([
    ["12abc", 12],
    ["1,234", 1],
    [".5", 0.5],
    ["  -3.25e2x", -325],
    ["+7", 7],
    ["1e", 1],
    ["abc", null],
    ["", null],
    ["Infinity", null],
    ["1e999", null],
    ["0x10", 0],
  ])("the number %j starts with is %j", (text, value) => {
    expect(leadingNumber(text)).toBe(value);
  });

  it.each([
    [1, "1"],
    [-0, "0"],
    [0.1 + 0.2, "0.30000000000000004"],
    [10 / 3, "3.3333333333333335"],
    [1000.5, "1000.5"],
    [NaN, "NULL"],
    [Infinity, "NULL"],
    [null, "NULL"],
    [undefined, "NULL"],
  ])("number %j is written %s", (value, text) => {
    expect(numberLiteral(value)).toBe(text);
  });

  it("doubles quotes inside texts and names", () => {
    expect(textLiteral("it's")).toBe("'it''s'");
    expect(textLiteral('say "hi"')).toBe(`'say "hi"'`);
    expect(quoteIdent('a"b')).toBe('"a""b"');
    expect(quoteIdent('a"b"c')).toBe('"a""b""c"');
  });
});

describe("statements", () => {
  const origins = ["col_1", "col_3"];

  it("writes the set list: texts first, then the number shadows of every cell", () => {
    expect(setList(origins, ["12abc", null])).toBe(
      `"col_1" = '12abc', "col_3" = '', "col_1_real" = 12, "col_3_real" = NULL`,
    );
  });

  it.each([
    [
      "row update",
      rowUpdateStatement("T1", origins, ["O'Brien", "col_1"], 7),
      `UPDATE "T1"\n${sp(23)}SET "col_1" = 'O''Brien', "col_3" = 'col_1', "col_1_real" = NULL, "col_3_real" = NULL\n${sp(23)}WHERE "id" = 7;`,
    ],
    [
      "row insert",
      rowInsertStatement("T1", origins, ["a", "2.5"], 1000.5),
      `INSERT INTO "T1" ("ordinal", "col_1","col_3")\n${sp(23)}VALUES (1000.5, 'a','2.5');`,
    ],
    [
      "row insert without a value",
      rowInsertStatement("T1", origins, [], null),
      `INSERT INTO "T1" ("ordinal", "col_1","col_3")\n${sp(23)}VALUES (NULL, '','');`,
    ],
    [
      "pending row update",
      pendingRowUpdateStatement("T1", origins, ["x", "1e999"], 10 / 3),
      `UPDATE "T1"\n${sp(27)}SET "col_1" = 'x', "col_3" = '1e999', "col_1_real" = NULL, "col_3_real" = NULL\n${sp(27)}WHERE "ordinal" = 3.3333333333333335\n${sp(29)}AND "deleted_at" IS NULL;`,
    ],
    [
      "ordinal insert",
      ordinalInsertStatement('T"q', 3.5),
      `INSERT INTO "T""q" ("ordinal")\n${sp(33)}VALUES (3.5);`,
    ],
    [
      "soft delete, whole seconds",
      softDeleteStatement("T1", 42, 1_700_000_000_999),
      `UPDATE "T1"\n${sp(41)}SET "deleted_at" = 1700000000\n${sp(41)}WHERE "id" = 42;`,
    ],
    [
      "pending row delete",
      pendingRowDeleteStatement("T1", 0.5, 1_700_000_000_000),
      `UPDATE "T1"\n${sp(27)}SET "deleted_at" = 1700000000\n${sp(27)}WHERE "ordinal" = 0.5\n${sp(29)}AND "deleted_at" IS NULL;`,
    ],
  ])("%s", (_name, text, expected) => {
    expect(text).toBe(expected);
    expect(text.split("\n").every((line) => !line.endsWith(" "))).toBe(true);
  });
});
