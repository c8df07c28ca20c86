import { describe, expect, it } from "vitest";
import { dialogNumber, selectionStats, type CellValue } from "./stats";

describe("selectionStats", () => {
  const cases: [string, CellValue[], { count: number; sum: string | null; average: string | null }][] = [
    ["a word counts in the divisor only", ["1", "2", "word"], { count: 3, sum: "3", average: "1" }],
    ["fractions show two decimals", ["1.5", "1"], { count: 2, sum: "2.50", average: "1.25" }],
    ["only text: count alone", ["a", "b"], { count: 2, sum: null, average: null }],
    ["empty cells read 0", ["", null, "  "], { count: 3, sum: "0", average: "0" }],
    ["nothing selected", [], { count: 0, sum: null, average: null }],
    ["grouping from four digits", ["1000", "234"], { count: 2, sum: "1,234", average: "617" }],
    ["no grouping with decimals", ["1000.5", "1000"], { count: 2, sum: "2000.50", average: "1000.25" }],
    ["grouped digits are no number", ["1,000", "2"], { count: 2, sum: "2", average: "1" }],
    ["the web view's number forms", [" 0x10 ", "1e2", "-0b11", "+.25"], { count: 4, sum: "116.25", average: "29.06" }],
    ["infinity", ["Infinity", "1"], { count: 2, sum: "Infinity", average: "Infinity" }],
  ];
  it.each(cases)("%s", (_, values, expected) => {
    expect(selectionStats(values, "en-US")).toEqual(expected);
  });
});

describe("dialogNumber", () => {
  it.each([
    ["5", 5],
    ["  42", 42],
    ["3.7", 3],
    ["12abc", 12],
    ["+7", 7],
    ["-2", -2],
    ["0", 1],
    ["", 1],
    ["abc", 1],
    ["80", 80],
  ])("%j reads as %i", (text, expected) => {
    expect(dialogNumber(text)).toBe(expected);
  });
});
