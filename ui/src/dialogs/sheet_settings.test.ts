import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../fake_bridge";
import type { SheetEntry } from "../logic/sheets";
import { cachedColumns, type ColumnSetting } from "../sheet/column_settings";
import { applySheetSettings, headerRowNames, restoreCarriedLook, shownCountText } from "./sheet_settings";

const four = (hidden: number[] = []): ColumnSetting[] =>
  ["A", "B", "C", "D"].map((name, i) => ({
    origin: `col_${i + 1}`,
    name,
    index: i,
    enable: !hidden.includes(i),
    width: 150,
  }));

describe("names from the first row", () => {
  // The grid shows the view's shown columns; the dialog's copy may have changed since.
  it.each<[string, number[], number[], unknown[], string[]]>([
    ["every column shown", [], [], ["id", "city", "zip", "tel"], ["id", "city", "zip", "tel"]],
    ["the second hidden keeps its name and place", [1], [1], ["id", "city", "zip"], ["id", "B", "city", "zip"]],
    ["an empty or missing cell leaves the name", [], [], ["id", "", null], ["id", "B", "C", "D"]],
    ["a short row names only the first columns", [0], [0], ["x"], ["A", "x", "C", "D"]],
    ["unticked in the dialog: the others still get their own cells", [], [1], ["id", "city", "zip", "tel"], ["id", "B", "zip", "tel"]],
    ["ticked in the dialog: no cell on the grid, name kept", [2], [], ["id", "city", "tel"], ["id", "city", "C", "tel"]],
  ])("%s", (_, hiddenOnGrid, hiddenInCopy, row, names) => {
    const gridOrigins = four(hiddenOnGrid).filter((c) => c.enable).map((c) => c.origin);
    const columns = four(hiddenInCopy);
    const after = headerRowNames(columns, row, gridOrigins);
    expect(after.map((c) => c.name)).toEqual(names);
    expect(after.map((c) => c.enable)).toEqual(columns.map((c) => c.enable));
    expect(columns.map((c) => c.name)).toEqual(["A", "B", "C", "D"]); // the input is left alone
  });

  it("counts shown columns", () => {
    expect(shownCountText(four([1, 3]))).toBe("2 / 4 列表示中");
  });
});

describe("applying the sheet settings", () => {
  let fake: FakeBridge;
  afterEach(() => {
    fake?.uninstall();
    vi.restoreAllMocks();
  });

  function target(table: string) {
    const file: SheetEntry = { table, name: "data.csv", status: "loaded" };
    let files: SheetEntry[] = [{ table: "Tother", name: "o.csv", status: "loaded" }, file];
    const t = {
      file,
      setColumns: vi.fn(),
      setFiles: vi.fn((update: (f: SheetEntry[]) => SheetEntry[]) => void (files = update(files))),
      refresh: vi.fn(),
      files: () => files,
    };
    return t;
  }

  it("an unchanged name sends nothing and fetches once", async () => {
    fake = installFakeBridge({ invoke_table_name_change: () => null });
    const t = target("Tsame");
    const columns = four([2]);
    await applySheetSettings({ table: "Tsame", columns }, t);
    expect(t.setColumns).toHaveBeenCalledWith(columns);
    expect(t.refresh).toHaveBeenCalledTimes(1);
    expect(fake.callsOf("invoke_table_name_change")).toEqual([]);
    expect(t.setFiles).not.toHaveBeenCalled();
  });

  it("a new name renames the table; the entry keeps its place and the settings follow it", async () => {
    fake = installFakeBridge({ invoke_table_name_change: () => null });
    const t = target("Told");
    const columns = four([1]).map((c) => ({ ...c, name: c.name + "!" }));
    await applySheetSettings({ table: "sales", columns }, t);
    expect(fake.callsOf("invoke_table_name_change")).toEqual([{ old: "Told", new: "sales" }]);
    expect(t.files()).toEqual([
      { table: "Tother", name: "o.csv", status: "loaded" },
      { table: "sales", name: "data.csv", status: "loaded" },
    ]);
    expect(t.refresh).not.toHaveBeenCalled();
    expect(cachedColumns("sales")).toEqual(columns);

    // The new view's learning resets names and visibility; the rename's look comes back once.
    const learnt = columns.map((c, i) => ({ ...c, name: "ABCD"[i], enable: true }));
    expect(restoreCarriedLook("sales", learnt)).toBe(true);
    expect(learnt.map((c) => [c.name, c.enable])).toEqual([
      ["A!", true],
      ["B!", false],
      ["C!", true],
      ["D!", true],
    ]);
    expect(restoreCarriedLook("sales", learnt)).toBe(false);
  });

  it("a refused name keeps the sheet as it was and fetches nothing", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    fake = installFakeBridge({
      invoke_table_name_change: () => {
        throw new Error("there is already another table or index with this name: Tother");
      },
    });
    const t = target("Tkeep");
    const columns = four();
    await applySheetSettings({ table: "Tother", columns }, t);
    expect(t.setColumns).toHaveBeenCalledWith(columns);
    expect(t.setFiles).not.toHaveBeenCalled();
    expect(t.refresh).not.toHaveBeenCalled();
    expect(cachedColumns("Tother")).toEqual([]);
  });
});
