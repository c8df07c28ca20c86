import { act, cleanup, fireEvent, render, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";
import { AppRoutes } from "../AppShell";
import { installFakeBridge, settle, type FakeBridge } from "../fake_bridge";
import { rememberFileBase } from "../actions/storage_mode";

type Media = { matches: boolean; listeners: ((e: { matches: boolean }) => void)[] };

function stubColourScheme(dark: boolean): Media {
  const media: Media = { matches: dark, listeners: [] };
  window.matchMedia = ((query: string) => ({
    get matches() {
      return query === "(prefers-color-scheme: dark)" && media.matches;
    },
    media: query,
    addEventListener: (_: string, fn: (e: { matches: boolean }) => void) => media.listeners.push(fn),
    removeEventListener: () => {},
  })) as unknown as typeof window.matchMedia;
  return media;
}

let fake: FakeBridge;
let tables: string[];

async function start(paths: string[] | Error = []) {
  let n = 0;
  tables = [];
  fake = installFakeBridge({
    "plugin:app|version": () => "0.6.1",
    "plugin:window|set_title": () => null,
    invoke_init: () => {
      if (paths instanceof Error) throw paths;
      return paths;
    },
    invoke_open: () => {
      const t = `T${++n}`;
      tables.push(t);
      return t;
    },
    invoke_remove: () => null,
    invoke_create_sheet: () => `TB${++n}`,
  });
  render(
    <MemoryRouter initialEntries={["/"]}>
      <AppRoutes />
    </MemoryRouter>,
  );
  await act(() => settle());
}

const tabNames = () =>
  [...document.querySelectorAll(".sheet-tab-nav .nav-link")].map((a) => a.textContent);
const activeTab = () => document.querySelector(".sheet-tab-nav .nav-link.active")?.getAttribute("data-table");
const shown = () => screen.queryByTestId("sheet-view")?.getAttribute("data-table") ?? null;

async function emit(event: string, payload: unknown) {
  await act(async () => {
    fake.emit(event, payload);
    await settle();
  });
}

beforeEach(() => {
  stubColourScheme(false);
  rememberFileBase(false);
});
afterEach(() => {
  cleanup();
  fake?.uninstall();
  vi.restoreAllMocks();
});

describe("start-up", () => {
  it("titles the window, listens before opening, and opens the arguments in order", async () => {
    await start(["/data/first.csv", "C:\\in\\second.csv"]);
    expect(fake.callsOf("plugin:window|set_title")).toEqual([{ label: "main", value: "CSV Orvel v0.6.1" }]);
    const order = fake.calls.map((c) => (c.cmd === "plugin:event|listen" ? String(c.args.event) : c.cmd));
    expect(order.indexOf("invoke_open")).toBeGreaterThan(order.indexOf("emit-open"));
    expect(order.indexOf("invoke_open")).toBeGreaterThan(order.indexOf("orvel-file-drop"));
    // A file that fails at once reports before a tab strip could start listening.
    expect(order.indexOf("invoke_open")).toBeGreaterThan(order.indexOf("emit-error"));
    expect(fake.callsOf("invoke_open")).toEqual([{ file: "/data/first.csv" }, { file: "C:\\in\\second.csv" }]);
    expect(tabNames()).toEqual(["first.csv", "second.csv"]);
    expect(activeTab()).toBe("T1");
    expect(document.querySelectorAll(".sheet-tab-nav .spinner")).toHaveLength(2);
    expect(screen.queryByTestId("loading-overlay")).toBeNull();

    await emit("emit-open", "T2");
    await emit("emit-open", "Tnone");
    const spinners = [...document.querySelectorAll(".sheet-tab-nav .nav-link")].map(
      (a) => a.querySelector(".spinner") !== null,
    );
    expect(spinners).toEqual([true, false]);
  });

  it("shows the welcome screen when started without paths, in the system's theme, live", async () => {
    const media = stubColourScheme(true);
    const error = vi.spyOn(console, "error");
    await start(new Error("引数にファイルパスを指定してください"));
    const welcome = screen.getByTestId("welcome");
    expect(welcome.getAttribute("data-bs-theme")).toBe("dark");
    expect(screen.getByText("CSVファイルを簡単に操作できる「現実的CSVエディタ」ツール")).toBeTruthy();
    expect(error).not.toHaveBeenCalled();
    await act(async () => {
      media.matches = false;
      media.listeners.forEach((fn) => fn({ matches: false }));
    });
    expect(welcome.getAttribute("data-bs-theme")).toBe("light");
  });

  it("opens every path the dialog or a drop gives, appending without changing the shown sheet", async () => {
    await start(["/a.csv"]);
    await emit("orvel-file-drop", { paths: ["/x/folder", "/x/月次フォルダ/", "/x/b.txt", "/x/c.csv"] });
    expect(tabNames()).toEqual(["a.csv", "folder", "月次フォルダ", "b.txt", "c.csv"]);
    expect(fake.callsOf("invoke_open")[2]).toEqual({ file: "/x/月次フォルダ/" });
    expect(shown()).toBe("T1");
  });

  it("runs the open dialog with its filters and reports a failure on the console", async () => {
    await start();
    fake.on("plugin:dialog|open", () => "/picked/one.csv");
    await act(async () => {
      fireEvent.click(screen.getByText("ファイルを開く"));
      await settle();
    });
    expect(fake.callsOf("plugin:dialog|open")).toEqual([
      {
        multiple: true,
        filters: [
          { name: "CSVファイル", extensions: ["csv"] },
          { name: "すべてのファイル", extensions: ["*"] },
        ],
      },
    ]);
    expect(tabNames()).toEqual(["one.csv"]);
  });

  it("writes a failed open dialog to the console", async () => {
    await start();
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    fake.on("plugin:dialog|open", () => {
      throw new Error("dialog broke");
    });
    await act(async () => {
      fireEvent.click(screen.getByText("ファイルを開く"));
      await settle();
    });
    expect(error).toHaveBeenCalledWith("ファイル選択エラー:", "dialog broke");
    expect(screen.getByTestId("welcome")).toBeTruthy();
  });
});

describe("sheet tabs", () => {
  const closeTab = async (table: string) => {
    const link = document.querySelector(`.nav-link[data-table="${table}"]`)!;
    await act(async () => {
      fireEvent.click(within(link as HTMLElement).getByLabelText("close"));
      await settle();
    });
  };

  it("closes sheets: the active first shows the next, the last brings back the welcome screen", async () => {
    await start(["/a.csv", "/b.csv", "/c.csv"]);
    await act(async () => {
      fireEvent.click(document.querySelector('.nav-link[data-table="T3"]')!);
    });
    expect(shown()).toBe("T3");
    await closeTab("T1");
    expect(shown()).toBe("T3");
    await closeTab("T3");
    expect(shown()).toBe("T2");
    fake.on("invoke_remove", () => {
      throw new Error("no such table");
    });
    await closeTab("T2");
    expect(tabNames()).toEqual(["b.csv"]);
    fake.on("invoke_remove", () => null);
    await closeTab("T2");
    expect(screen.getByTestId("welcome")).toBeTruthy();
    expect(fake.callsOf("invoke_remove").map((a) => a.table)).toEqual(["T1", "T3", "T2", "T2"]);
  });

  it("creates a blank sheet from the dialog, reading its numbers as typed", async () => {
    await start(["/a.csv"]);
    await act(async () => {
      fireEvent.click(screen.getByLabelText("新しいシートを追加"));
    });
    const columns = screen.getByLabelText("カラム数") as HTMLInputElement;
    const rows = screen.getByLabelText("レコード数") as HTMLInputElement;
    expect([columns.value, rows.value]).toEqual(["5", "100"]);
    expect(screen.getByText("5列 × 100行の空のシートが作成されます")).toBeTruthy();
    fireEvent.change(columns, { target: { value: "" } });
    expect(columns.value).toBe("1");
    fireEvent.change(columns, { target: { value: "-2" } });
    const create = screen.getByText("作成").closest("button")!;
    expect(create.disabled).toBe(true);
    fireEvent.change(columns, { target: { value: "80" } });
    fireEvent.change(rows, { target: { value: "3.7" } });
    expect(create.disabled).toBe(false);
    await act(async () => {
      fireEvent.click(create);
      await settle();
    });
    expect(fake.callsOf("invoke_create_sheet")).toEqual([{ column: 80, record: 3 }]);
    expect(tabNames()).toEqual(["a.csv", "新しいシート (80列×3行)"]);
    expect(shown()).toBe("T1");

    // Hidden and shown again, the dialog starts over from 5 and 100.
    await act(async () => {
      fireEvent.click(screen.getByLabelText("新しいシートを追加"));
    });
    expect((screen.getByLabelText("カラム数") as HTMLInputElement).value).toBe("5");
  });

  it("shows a loading notice until the sheet is ready; a closed notice stays closed", async () => {
    await start(["/a.csv", "/b.csv"]);
    const notices = () => [...document.querySelectorAll(".toast")].map((t) => t.textContent);
    expect(notices()).toEqual(["読み込み中...a.csv", "読み込み中...b.csv"]);
    await emit("emit-open", "T1");
    expect(notices()).toEqual(["読み込み中...b.csv"]);
    await act(async () => {
      fireEvent.click(document.querySelector(".toast .btn-close")!);
      await settle();
    });
    expect(notices()).toEqual([]);
    expect(document.querySelector('.nav-link[data-table="T2"] .spinner')).not.toBeNull();
  });

  it("turns a failed import into an error notice and stops waiting for it", async () => {
    await start(["/data/broken.csv"]);
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const toggle = document.getElementById("custom-toggle-switch") as HTMLInputElement;
    expect(toggle.disabled).toBe(true);
    await emit("emit-error", { kind: "open", table: "T1", file: "/data/broken.csv", message: "disk I/O error" });
    expect(toggle.disabled).toBe(false);
    expect(document.querySelector(".nav-link .spinner")).toBeNull();
    const toast = [...document.querySelectorAll(".toast")].map((t) => t.textContent);
    expect(toast).toEqual(["読み込みエラーbroken.csvdisk I/O error"]);
    expect(error).toHaveBeenCalledWith("読み込みエラー", "broken.csv", "disk I/O error");
    await emit("emit-error", { kind: "export", table: "T1", file: "/out.csv", message: "Permission denied" });
    expect(document.querySelectorAll(".toast")[1].textContent).toContain("エクスポートエラー");
    // A sheet the list no longer holds is named from the path the core reports.
    await emit("emit-error", { kind: "open", table: "Tgone", file: "/data/名前/", message: "Is a directory" });
    expect(document.querySelectorAll(".toast")[2].textContent).toBe("読み込みエラー名前Is a directory");
  });

  it("quick-saves the active sheet on Control+S only", async () => {
    await start(["/a.csv", "/b.csv"]);
    fake.on("invoke_info", () => ({ total: 0, columns: ["col_1"] }));
    fake.on("plugin:path|resolve_directory", () => "/docs");
    fake.on("plugin:dialog|save", () => null);
    await act(async () => {
      fireEvent.click(document.querySelector('.nav-link[data-table="T2"]')!);
    });
    await act(async () => {
      fireEvent.keyDown(window, { code: "KeyS", metaKey: true });
      await settle();
    });
    // The sheet view learns its columns with invoke_info too; the save dialog is the quick save's.
    expect(fake.callsOf("plugin:dialog|save")).toEqual([]);
    await act(async () => {
      fireEvent.keyDown(window, { code: "KeyS", ctrlKey: true });
      await settle();
    });
    expect(fake.callsOf("invoke_info")).toContainEqual({ table: "T2" });
    expect(fake.callsOf("plugin:dialog|save")[0].defaultPath).toBe("/docs/b.csv");
  });

  it("scrolls the tab list sideways by twice the wheel", async () => {
    await start(["/a.csv"]);
    const list = document.querySelector(".sheet-tab-nav") as HTMLElement;
    const wheel = new WheelEvent("wheel", { deltaY: 30, cancelable: true });
    list.dispatchEvent(wheel);
    expect(wheel.defaultPrevented).toBe(true);
    expect(list.scrollLeft).toBe(60);
  });
});

describe("storage mode", () => {
  it("switches to a file and back, and the mode outlives the tab strip", async () => {
    await start(["/a.csv"]);
    await emit("emit-open", "T1");
    fake.on("plugin:path|resolve_directory", () => "/docs");
    fake.on("plugin:dialog|save", () => "/docs/store.sqlite");
    fake.on("invoke_to_file_base", () => null);
    fake.on("invoke_to_memory_base", () => null);
    const label = () => document.querySelector(".status-bar label")!.textContent;
    expect(label()).toBe("インメモリー");

    await act(async () => {
      fireEvent.click(document.getElementById("custom-toggle-switch")!);
    });
    expect(screen.getByText("動作モード切り替え")).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByText("ファイルベースに切り替え"));
      await settle();
    });
    expect(fake.callsOf("invoke_to_file_base")).toEqual([{ file: "/docs/store.sqlite" }]);
    expect(label()).toBe("ファイルベース");
    expect(screen.queryByTestId("loading-overlay")).toBeNull();

    // Every sheet closed, a new one opened: still file-based.
    await act(async () => {
      fireEvent.click(screen.getByLabelText("close"));
      await settle();
    });
    await emit("orvel-file-drop", { paths: ["/b.csv"] });
    expect(label()).toBe("ファイルベース");
    await emit("emit-open", tables[tables.length - 1]);

    await act(async () => {
      fireEvent.click(document.getElementById("custom-toggle-switch")!);
    });
    await act(async () => {
      fireEvent.click(screen.getByText("インメモリーに切り替え"));
      await settle();
    });
    expect(label()).toBe("インメモリー");
  });

  it("keeps the mode when the save dialog is cancelled, and drops the overlay", async () => {
    await start(["/a.csv"]);
    await emit("emit-open", "T1");
    fake.on("plugin:path|resolve_directory", () => "/docs");
    fake.on("plugin:dialog|save", () => null);
    await act(async () => {
      fireEvent.click(document.getElementById("custom-toggle-switch")!);
    });
    await act(async () => {
      fireEvent.click(screen.getByText("ファイルベースに切り替え"));
      await settle();
    });
    expect(fake.callsOf("invoke_to_file_base")).toEqual([]);
    expect(document.querySelector(".status-bar label")!.textContent).toBe("インメモリー");
    expect(screen.queryByTestId("loading-overlay")).toBeNull();
  });
});
