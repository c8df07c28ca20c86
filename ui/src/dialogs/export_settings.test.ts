import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../fake_bridge";
import type { ColumnSetting } from "../sheet/column_settings";
import { DEFAULT_EXPORT_SETTINGS, exportArgs, exportResult, startExport, type ExportSettings } from "./export_settings";

describe("the export dialog's result", () => {
  it.each<[string, Partial<ExportSettings>, boolean]>([
    ["UTF-8 keeps the mark", { encoding: "UTF-8", bom: true }, true],
    ["UTF-8 without the mark", { encoding: "UTF-8", bom: false }, false],
    ["Shift_JIS never has one", { encoding: "Shift-JIS", bom: true }, false],
    ["EUC-JP never has one", { encoding: "EUC-JP", bom: true }, false],
  ])("%s", (_, patch, bom) => {
    const settings = { ...DEFAULT_EXPORT_SETTINGS, ...patch };
    expect(exportResult(settings)).toEqual({ ...settings, bom });
  });
});

const columns: ColumnSetting[] = [
  { origin: "col_1", name: "A", index: 0, enable: true, width: 150, filters: [{ operator: "LIKE", value: "x" }] },
  { origin: "col_2", name: "B", index: 1, enable: false, width: 150, filters: [{ operator: ">", value: "5" }] },
  { origin: "col_3", name: "C", index: 2, enable: true, width: 150, sorting: { sortOrder: "desc", sortType: "real" } },
];
const source = { table: "Tabc", columns, pageSize: 500, offset: 1000 };

describe("the arguments of an export", () => {
  it("by default: every key, the whole sheet, no sort or conditions", () => {
    expect(exportArgs("/out.csv", source, DEFAULT_EXPORT_SETTINGS)).toEqual({
      filename: "/out.csv",
      table: "Tabc",
      columns: ["col_1", "col_3"],
      limit: 500,
      offset: 1000,
      encoding: "UTF-8",
      lineEnding: "\\r\\n",
      quoteAll: true,
      bom: true,
      all: true,
      escapeNewline: false,
    });
  });

  it("the page on screen carries the view's page, sort and every condition", () => {
    const settings = { ...DEFAULT_EXPORT_SETTINGS, all: false, escapeNewline: true, lineEnding: "\\n" };
    expect(exportArgs("/out.csv", source, settings)).toMatchObject({
      limit: 500,
      offset: 1000,
      all: false,
      escapeNewline: true,
      lineEnding: "\\n",
      order: { col_3_real: "desc" },
      filters: [
        { column: "col_1", operator: "LIKE", value: "'%x%'" },
        { column: "col_2_real", operator: ">", value: "5" },
      ],
    });
  });
});

describe("starting an export", () => {
  let fake: FakeBridge;
  afterEach(() => {
    fake?.uninstall();
    vi.restoreAllMocks();
  });

  const start = (save: () => unknown, exportBody: () => unknown = () => null) => {
    fake = installFakeBridge({
      "plugin:path|resolve_directory": () => "/home/u/Documents",
      "plugin:dialog|save": save,
      invoke_export: exportBody,
    });
    return startExport(source, exportResult({ ...DEFAULT_EXPORT_SETTINGS, encoding: "Shift-JIS" }));
  };

  it("asks for a file in the documents folder and sends the export", async () => {
    expect(await start(() => "/home/u/Documents/out.csv")).toBe(true);
    expect(fake.callsOf("plugin:dialog|save")).toEqual([
      { defaultPath: "/home/u/Documents", filters: [{ name: "CSVファイル", extensions: ["csv"] }] },
    ]);
    expect(fake.callsOf("invoke_export")).toEqual([
      expect.objectContaining({ filename: "/home/u/Documents/out.csv", encoding: "Shift-JIS", bom: false }),
    ]);
  });

  it("a cancelled save dialog sends nothing", async () => {
    expect(await start(() => null)).toBe(false);
    expect(fake.callsOf("invoke_export")).toEqual([]);
  });

  it("a refused export ends quietly", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    expect(
      await start(
        () => "/x.csv",
        () => {
          throw new Error("bad");
        },
      ),
    ).toBe(false);
  });
});
