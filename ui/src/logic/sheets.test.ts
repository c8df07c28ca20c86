import { describe, expect, it } from "vitest";
import {
  activeAfterChange,
  baseName,
  blankSheetName,
  csvFileName,
  markLoaded,
  tabLabel,
  type SheetEntry,
} from "./sheets";

describe("baseName", () => {
  it.each([
    ["/home/u/data.csv", "data.csv"],
    ["C:\\Users\\u\\売上.csv", "売上.csv"],
    ["mixed\\dir/name.txt", "name.txt"],
    ["plain.csv", "plain.csv"],
    // A folder given with a trailing separator is named by its last name, not by nothing.
    ["/home/u/月次フォルダ/", "月次フォルダ"],
    ["名前/", "名前"],
    ["C:\\Users\\u\\名前\\\\", "名前"],
    ["/home//u//data.csv", "data.csv"],
    ["/", "/"],
    ["", ""],
  ])("%s → %j", (path, expected) => expect(baseName(path)).toBe(expected));
});

describe("tabLabel", () => {
  it.each([
    [blankSheetName(5, 100), blankSheetName(5, 100)], // exactly 16
    [blankSheetName(50, 10000), "新しいシート (50列×1..."],
    ["abcdefghijklmnop.csv", "abcdefghi....csv"],
    ["abcdefghijklmnopqrstuvwxyz", "abcdefghijklm..."],
    ["a.b.c.d.e.f.g.h.i.j.csv", "a.b.c.d.e....csv"],
    ["ab.extensionsixteen", "....extensionsixteen"],
    ["x.abcdefghijklm", "x.abcdefghijklm"],
    ["xxxxx.abcdefghijklm", "....abcdefghijklm"],
  ])("%s → %s", (name, expected) => expect(tabLabel(name)).toBe(expected));

  it("counts UTF-16 code units", () => {
    // Nine characters outside the BMP are 18 code units: over the limit.
    const label = tabLabel("𠮷".repeat(9));
    expect(label.length).toBe(16);
    expect(label.endsWith("...")).toBe(true);
    expect(tabLabel("𠮷".repeat(8))).toBe("𠮷".repeat(8));
  });
});

describe("activeAfterChange", () => {
  const e = (table: string, name = table): SheetEntry => ({ table, name, status: "loaded" });
  const A = e("TA"), B = e("TB"), C = e("TC");
  it.each([
    ["the first arrival becomes active", [], [A], null, "TA"],
    ["arrivals keep the active sheet", [A], [A, B], "TA", "TA"],
    ["a later active sheet stays when others come", [A, B], [A, B, C], "TB", "TB"],
    ["closing the active first sheet shows the next", [A, B, C], [B, C], "TA", "TB"],
    ["closing another sheet keeps the active one", [A, B, C], [A, C], "TC", "TC"],
    ["closing the last sheet leaves none", [A], [], "TA", null],
    ["a renamed active sheet stays active", [A, B], [A, e("TZ", "TB")], "TB", "TZ"],
    ["a renamed inactive sheet changes nothing", [A, B], [e("TZ", "TA"), B], "TB", "TB"],
    ["an unknown active sheet falls to the first", [A, B], [A, B], "TQ", "TA"],
  ] as [string, SheetEntry[], SheetEntry[], string | null, string | null][])(
    "%s",
    (_, prev, next, active, expected) => expect(activeAfterChange(prev, next, active)).toBe(expected),
  );
});

describe("small sheet rules", () => {
  it("names a blank sheet by its size", () => {
    expect(blankSheetName(5, 100)).toBe("新しいシート (5列×100行)");
  });
  it.each([
    ["data.csv", "data.csv"],
    ["data.CSV", "data.CSV.csv"],
    ["新しいシート (5列×100行)", "新しいシート (5列×100行).csv"],
    ["", ".csv"],
  ])("quick save name of %j is %j", (name, expected) => expect(csvFileName(name)).toBe(expected));
  it("marks only the named sheet loaded and leaves an unknown table alone", () => {
    const files: SheetEntry[] = [
      { table: "T1", name: "a", status: "loading" },
      { table: "T2", name: "b", status: "loading" },
    ];
    expect(markLoaded(files, "T2").map((f) => f.status)).toEqual(["loading", "loaded"]);
    expect(markLoaded(files, "T9")).toBe(files);
  });
});
