import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installFakeBridge, settle, type FakeBridge } from "../fake_bridge";
import type { SheetEntry } from "../logic/sheets";
import type { ColumnSetting } from "../sheet/column_settings";
import { ExportDialog } from "./ExportDialog";
import { SheetSettingsDialog } from "./SheetSettingsDialog";
import { SortFilterDialog } from "./SortFilterDialog";
import { useSheetDialogs, type DialogHost } from "./useSheetDialogs";

afterEach(() => cleanup());

const columns = (): ColumnSetting[] => [
  { origin: "col_1", name: "A", index: 0, enable: true, width: 150 },
  {
    origin: "col_2",
    name: "price",
    index: 1,
    enable: true,
    width: 150,
    sorting: { sortOrder: "desc", sortType: "real" },
    filters: [{ operator: "LIKE", value: "50" }],
  },
  { origin: "col_3", name: "C", index: 2, enable: false, width: 150 },
];

const byLabel = (label: string) => screen.getAllByLabelText(label) as HTMLInputElement[];
const button = (name: string) => screen.getByRole("button", { name: new RegExp(name) });

describe("sort and filter dialog", () => {
  it("opens with the edited column's own sort and conditions, each time", () => {
    const list = columns();
    const props = { onApply: vi.fn(), onClose: vi.fn() };
    const { rerender } = render(<SortFilterDialog isShow column={list[1]} {...props} />);
    expect(screen.getByText(/price - 並べ替え・フィルタ/)).toBeTruthy();
    expect(screen.getByText("1件の条件")).toBeTruthy();
    expect(byLabel("値")[0].value).toBe("50");
    expect(screen.getByText("降順", { selector: ".badge" })).toBeTruthy();

    rerender(<SortFilterDialog isShow={false} column={list[1]} {...props} />);
    rerender(<SortFilterDialog isShow column={list[0]} {...props} />);
    expect(screen.getByText("フィルタ条件が設定されていません")).toBeTruthy();
    expect(screen.queryByText("比較方法")).toBeNull(); // no sort: no sort type
  });

  it("edits conditions and hands order, type and conditions to apply", () => {
    const onApply = vi.fn();
    render(<SortFilterDialog isShow column={columns()[0]} onApply={onApply} onClose={() => {}} />);
    fireEvent.change(screen.getByLabelText(/順序/), { target: { value: "asc" } });
    fireEvent.change(screen.getByLabelText("比較方法"), { target: { value: "real" } });
    fireEvent.click(button("最初の条件を追加"));
    fireEvent.click(button("条件を追加"));
    const operators = byLabel("演算子");
    fireEvent.change(operators[1], { target: { value: ">" } });
    // ">" offers the comparison type, showing "real" while none was chosen
    const compare = screen.getAllByLabelText("比較方法").at(-1) as HTMLSelectElement;
    expect(compare.value).toBe("real");
    fireEvent.change(compare, { target: { value: "string" } });
    fireEvent.change(byLabel("値")[1], { target: { value: "9" } });
    fireEvent.click(button("条件 1 を削除"));
    fireEvent.click(button("適用"));
    expect(onApply).toHaveBeenCalledWith("asc", "real", [{ operator: ">", value: "9", compareType: "string" }]);
  });

  it("cancel hands nothing over", () => {
    const onApply = vi.fn();
    const onClose = vi.fn();
    render(<SortFilterDialog isShow column={columns()[1]} onApply={onApply} onClose={onClose} />);
    fireEvent.click(button("条件 1 を削除"));
    fireEvent.click(button("キャンセル"));
    expect(onApply).not.toHaveBeenCalled();
    expect(onClose).toHaveBeenCalled();
  });
});

describe("export dialog", () => {
  const switchOf = (id: string) => document.getElementById(id) as HTMLInputElement | null;

  it("hides the mark's switch for Shift_JIS, sends no mark, and keeps its choices for the next opening", () => {
    const onExport = vi.fn();
    const { rerender } = render(<ExportDialog isShow onClose={() => {}} onExport={onExport} />);
    expect(switchOf("bom-switch")!.checked).toBe(true);
    fireEvent.change(screen.getByLabelText("文字コード"), { target: { value: "Shift-JIS" } });
    expect(switchOf("bom-switch")).toBeNull();
    fireEvent.click(switchOf("all-switch")!);
    expect(screen.getByText("現在表示中のデータのみ出力")).toBeTruthy();
    fireEvent.click(button("エクスポート"));
    expect(onExport).toHaveBeenLastCalledWith({
      encoding: "Shift-JIS",
      bom: false,
      quoteAll: true,
      escapeNewline: false,
      lineEnding: "\\r\\n",
      all: false,
    });

    rerender(<ExportDialog isShow={false} onClose={() => {}} onExport={onExport} />);
    rerender(<ExportDialog isShow onClose={() => {}} onExport={onExport} />);
    expect((screen.getByLabelText("文字コード") as HTMLSelectElement).value).toBe("Shift-JIS");
    expect(switchOf("all-switch")!.checked).toBe(false);
    fireEvent.change(screen.getByLabelText("文字コード"), { target: { value: "UTF-8" } });
    expect(switchOf("bom-switch")!.checked).toBe(true); // as it was before
  });

  it("offers the three line ends with their escape texts", () => {
    render(<ExportDialog isShow onClose={() => {}} onExport={() => {}} />);
    const options = [...(screen.getByLabelText("改行コード") as HTMLSelectElement).options];
    expect(options.map((o) => [o.textContent, o.value])).toEqual([
      ["CRLF (\\r\\n) - Windows", "\\r\\n"],
      ["LF (\\n) - Unix/Linux", "\\n"],
      ["CR (\\r) - Mac Classic", "\\r"],
    ]);
  });
});

describe("sheet settings dialog", () => {
  const file: SheetEntry = { table: "Tab", name: "a.csv", status: "loaded" };

  it("untick, rename a column and take names from the first row; cancel keeps the view's list", () => {
    const list = columns();
    const onApply = vi.fn();
    const grid = { getDataAtRow: () => ["id", "city"] };
    const { rerender } = render(
      <SheetSettingsDialog handsontable={grid} isShow file={file} columns={list} onClose={() => {}} onApply={onApply} />,
    );
    expect(screen.getByText("2 / 3 列表示中")).toBeTruthy();
    expect(byLabel("col_3 の表示名")[0].disabled).toBe(true);
    fireEvent.click(screen.getByLabelText("col_1 を表示"));
    expect(screen.getByText("1 / 3 列表示中")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("col_3 を表示"));
    fireEvent.click(button("ヘッダー行をカラム名に設定"));
    fireEvent.change(screen.getByLabelText("テーブル名"), { target: { value: "sales" } });
    fireEvent.click(button("適用"));
    const result = onApply.mock.calls[0][0];
    expect(result.table).toBe("sales");
    // each grid cell names its own column; col_3 is not on the grid yet
    expect(result.columns.map((c: ColumnSetting) => [c.name, c.enable])).toEqual([
      ["A", false],
      ["city", true],
      ["C", true],
    ]);
    expect(list.map((c) => c.name)).toEqual(["A", "price", "C"]); // only the copy changed

    rerender(<SheetSettingsDialog handsontable={grid} isShow={false} file={file} columns={list} onClose={() => {}} onApply={onApply} />);
    rerender(<SheetSettingsDialog handsontable={grid} isShow file={file} columns={list} onClose={() => {}} onApply={onApply} />);
    expect(screen.getByText("2 / 3 列表示中")).toBeTruthy();
    expect((screen.getByLabelText("テーブル名") as HTMLInputElement).value).toBe("Tab");
  });

  it("without a grid the first-row button does nothing", () => {
    const onApply = vi.fn();
    render(<SheetSettingsDialog handsontable={null} isShow file={file} columns={columns()} onClose={() => {}} onApply={onApply} />);
    fireEvent.click(button("ヘッダー行をカラム名に設定"));
    fireEvent.click(button("適用"));
    expect(onApply.mock.calls[0][0].columns.map((c: ColumnSetting) => c.name)).toEqual(["A", "price", "C"]);
  });
});

describe("the dialogs in a view", () => {
  let fake: FakeBridge;
  afterEach(() => fake?.uninstall());

  function View({ host }: { host: DialogHost }) {
    const d = useSheetDialogs(host);
    return (
      <>
        <button onClick={() => d.openSortFilter("col_1")}>sort-col_1</button>
        <button onClick={d.openExport}>export</button>
        {d.dialogs}
      </>
    );
  }

  function host(extra: Partial<DialogHost> = {}): DialogHost {
    return {
      file: { table: "Tview", name: "v.csv", status: "loaded" },
      setFiles: vi.fn(),
      columns: columns(),
      setColumns: vi.fn(),
      grid: () => null,
      pageSize: 100,
      offset: 200,
      refresh: vi.fn(),
      onExportStarted: vi.fn(),
      ...extra,
    };
  }

  it("applying a sort replaces the column list and fetches on the next frame", async () => {
    const h = host();
    render(<View host={h} />);
    fireEvent.click(screen.getByText("sort-col_1"));
    fireEvent.change(screen.getByLabelText(/順序/), { target: { value: "desc" } });
    fireEvent.click(button("適用"));
    const next = (h.setColumns as ReturnType<typeof vi.fn>).mock.calls[0][0] as ColumnSetting[];
    expect(next.map((c) => c.sorting)).toEqual([{ sortOrder: "desc", sortType: "string" }, undefined, undefined]);
    await act(() => new Promise((r) => setTimeout(r, 50)));
    expect(h.refresh).toHaveBeenCalledTimes(1);
  });

  it("exporting the page on screen sends its page, sort and conditions, then shows the notice", async () => {
    fake = installFakeBridge({
      "plugin:path|resolve_directory": () => "/docs",
      "plugin:dialog|save": () => "/docs/page.csv",
      invoke_export: () => null,
    });
    const h = host();
    render(<View host={h} />);
    fireEvent.click(screen.getByText("export"));
    fireEvent.click(document.getElementById("all-switch")!);
    fireEvent.click(button("エクスポート"));
    await act(() => settle());
    expect(fake.callsOf("invoke_export")).toEqual([
      {
        filename: "/docs/page.csv",
        table: "Tview",
        columns: ["col_1", "col_2"],
        limit: 100,
        offset: 200,
        encoding: "UTF-8",
        lineEnding: "\\r\\n",
        quoteAll: true,
        bom: true,
        all: false,
        escapeNewline: false,
        order: { col_2_real: "desc" },
        filters: [{ column: "col_2", operator: "LIKE", value: "'%50%'" }],
      },
    ]);
    expect(h.onExportStarted).toHaveBeenCalledTimes(1);
  });
});
