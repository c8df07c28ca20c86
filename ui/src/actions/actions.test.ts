import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, type FakeBridge } from "../fake_bridge";
import { quickSave } from "./quick_save";
import { switchStorage } from "./storage_mode";

const fail = (text: string) => () => {
  throw new Error(text);
};

describe("quickSave", () => {
  let fake: FakeBridge;
  let log: ReturnType<typeof vi.spyOn>;
  let error: ReturnType<typeof vi.spyOn>;
  beforeEach(() => {
    fake = installFakeBridge({
      invoke_info: () => ({ total: 2, columns: ["col_1", "col_2", "col_3"] }),
      "plugin:path|resolve_directory": () => "/home/u/Documents",
      "plugin:dialog|save": () => "/home/u/Documents/out.csv",
      invoke_export: () => null,
    });
    log = vi.spyOn(console, "log").mockImplementation(() => {});
    error = vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    fake.uninstall();
    vi.restoreAllMocks();
  });

  it("exports the whole sheet with the fixed settings", async () => {
    await quickSave({ table: "Tq", name: "sales.CSV", status: "loaded" });
    expect(fake.callsOf("invoke_info")).toEqual([{ table: "Tq" }]);
    expect(fake.callsOf("plugin:path|resolve_directory")).toEqual([{ directory: 6 }]);
    expect(fake.callsOf("plugin:dialog|save")).toEqual([
      {
        defaultPath: "/home/u/Documents/sales.CSV.csv",
        filters: [{ name: "CSVファイル", extensions: ["csv"] }],
      },
    ]);
    const [args] = fake.callsOf("invoke_export");
    expect(args).toEqual({
      filename: "/home/u/Documents/out.csv",
      table: "Tq",
      columns: ["col_1", "col_2", "col_3"],
      limit: 1000,
      offset: 0,
      encoding: "UTF-8",
      lineEnding: "\\r\\n",
      quoteAll: true,
      bom: true,
      all: true,
    });
    expect(String(args.lineEnding).length).toBe(4);
    expect(log).toHaveBeenCalledWith("CSV保存完了:", "/home/u/Documents/out.csv");
  });

  it("does nothing without an active sheet, and writes nothing when the dialog is cancelled", async () => {
    await quickSave(undefined);
    expect(fake.calls).toEqual([]);
    fake.on("plugin:dialog|save", () => null);
    await quickSave({ table: "Tq", name: "a.csv", status: "loaded" });
    expect(fake.callsOf("invoke_export")).toEqual([]);
    expect(error).not.toHaveBeenCalled();
  });

  it.each([
    ["invoke_info", "カラム情報取得エラー:"],
    ["plugin:path|resolve_directory", "ディレクトリ取得エラー:"],
    ["plugin:dialog|save", "ファイルダイアログエラー:"],
    ["invoke_export", "CSV保存エラー:"],
  ])("a failing %s ends it with %s", async (cmd, prefix) => {
    fake.on(cmd, fail("no such table: Tq"));
    await quickSave({ table: "Tq", name: "a.csv", status: "loaded" });
    expect(error).toHaveBeenCalledWith(prefix, "no such table: Tq");
    expect(log).not.toHaveBeenCalled();
    if (cmd !== "invoke_export") expect(fake.callsOf("invoke_export")).toEqual([]);
  });
});

describe("switchStorage", () => {
  let fake: FakeBridge;
  beforeEach(() => {
    fake = installFakeBridge({
      "plugin:path|resolve_directory": () => "/home/u/Documents",
      "plugin:dialog|save": () => "/tmp/store.sqlite",
      invoke_to_file_base: () => null,
      invoke_to_memory_base: () => null,
    });
  });
  afterEach(() => fake.uninstall());

  it("moves to the chosen file and back", async () => {
    await expect(switchStorage(true)).resolves.toBe(true);
    expect(fake.callsOf("plugin:dialog|save")).toEqual([
      { defaultPath: "/home/u/Documents", filters: [{ name: "SQLiteファイル", extensions: ["sqlite"] }] },
    ]);
    expect(fake.callsOf("invoke_to_file_base")).toEqual([{ file: "/tmp/store.sqlite" }]);
    await expect(switchStorage(false)).resolves.toBe(true);
    expect(fake.callsOf("invoke_to_memory_base")).toEqual([{}]);
  });

  it.each([
    ["a cancelled dialog", "plugin:dialog|save", true],
    ["a failed folder request", "plugin:path|resolve_directory", true],
    ["a failed move to a file", "invoke_to_file_base", true],
    ["a failed move to memory", "invoke_to_memory_base", false],
  ] as const)("%s leaves the mode", async (_, cmd, target) => {
    fake.on(cmd, cmd === "plugin:dialog|save" ? () => null : fail("unable to open database file"));
    await expect(switchStorage(target)).resolves.toBe(false);
    if (cmd === "plugin:dialog|save") expect(fake.callsOf("invoke_to_file_base")).toEqual([]);
  });
});
