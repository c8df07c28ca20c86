import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRouter } from "react-router";
import { AppRoutes } from "../AppShell";
import { installFakeBridge, settle, type FakeBridge } from "../fake_bridge";

// Monaco does not run under jsdom; a text area stands in, with a button for the editor's own
// Command/Control+Enter binding.
vi.mock("./CodeEditor", () => ({
  CodeEditor: (p: { value: string; onChange: (t: string) => void; onRun: () => void; language: string; reserved?: number }) => (
    <div>
      <textarea
        data-testid="editor"
        data-language={p.language}
        data-reserved={p.reserved ?? 0}
        value={p.value}
        onChange={(e) => p.onChange(e.target.value)}
      />
      <button data-testid="editor-binding" onClick={p.onRun} />
    </div>
  ),
}));

let fake: FakeBridge;
let answers: Record<string, unknown>;

async function open(path = "/editor/sql") {
  render(
    <MemoryRouter initialEntries={[path]}>
      <AppRoutes />
    </MemoryRouter>,
  );
  await act(() => settle());
}

const editor = () => screen.findByTestId("editor") as Promise<HTMLTextAreaElement>;
async function type(text: string) {
  fireEvent.change(await editor(), { target: { value: text } });
}
const runButton = () => screen.getByRole("button", { name: /実行/ });
const tabs = () => [...document.querySelectorAll("#sql-editor-tabs .nav-link")].map((t) => t.textContent);
const activeTab = () => document.querySelector("#sql-editor-tabs .nav-link.active")?.textContent;
const badges = () => ({
  duration: screen.queryByTestId("duration-badge")?.textContent ?? null,
  results: screen.queryByTestId("results-badge")?.textContent ?? null,
});
const gridCells = () =>
  [...document.querySelectorAll(".ht_master tbody tr")].map((tr) =>
    // The grid keeps blanks visible as no-break spaces.
    [...tr.querySelectorAll("td")].map((td) => td.textContent!.replace(/\u00a0/g, " ")),
  );

async function act_(fn: () => void) {
  await act(async () => {
    fn();
    await settle();
  });
}
const click = (el: Element) => act_(() => fireEvent.click(el));
const ctrlEnter = (target: Window | Element = window) =>
  act_(() => fireEvent.keyDown(target, { code: "Enter", key: "Enter", ctrlKey: true }));

// jsdom lays nothing out; the grid draws only the rows and columns that fit what it measures, so
// its scroll area is given room and each row a row's height.
beforeEach(() => {
  const room = (el: HTMLElement) => el.closest(".wtHolder, .result-grid") === el;
  const size = (wide: boolean) =>
    function (this: HTMLElement) {
      return room(this) ? 1000 : wide ? 150 : 23;
    };
  for (const key of ["offsetWidth", "clientWidth"] as const)
    vi.spyOn(HTMLElement.prototype, key, "get").mockImplementation(size(true));
  for (const key of ["offsetHeight", "clientHeight"] as const)
    vi.spyOn(HTMLElement.prototype, key, "get").mockImplementation(size(false));
  answers = {};
  let clock = 1000;
  vi.spyOn(Date, "now").mockImplementation(() => (clock += 7));
  vi.spyOn(console, "error").mockImplementation(() => {});
  fake = installFakeBridge({
    invoke_query_console: ({ query }) => {
      const a = answers[String(query).trim()];
      if (a instanceof Error) throw a;
      if (a === undefined) throw new Error("no such table: x");
      return a;
    },
  });
});

afterEach(() => {
  cleanup();
  fake.uninstall();
  vi.restoreAllMocks();
});

// Each case builds real grids; on a busy machine that outlasts the default five seconds.
describe("SQL console", { timeout: 30_000 }, () => {
  it("starts on the editor tab with a placeholder, no badges and a disabled run", async () => {
    await open();
    expect(tabs()).toEqual(["SQLエディタ"]);
    expect((await editor()).dataset.language).toBe("sql");
    expect(screen.getByTestId("editor-placeholder").textContent).toBe(
      "SQLクエリを入力してくださいCtrl+Enter で実行できます",
    );
    expect(badges()).toEqual({ duration: null, results: null });
    expect(runButton()).toHaveProperty("disabled", true);
  });

  it("shows an answer in a new active tab with its size and every value", async () => {
    answers["SELECT 1, NULL, 2.5, 'a', x'0102'"] = [["1", "", "2.5", "a", "[1, 2]"]];
    await open();
    await type("  SELECT 1, NULL, 2.5, 'a', x'0102'\n");
    expect(activeTab()).toBe("SQLエディタ編集中");
    expect(screen.queryByTestId("editor-placeholder")).toBeNull();
    await click(runButton());

    expect(fake.callsOf("invoke_query_console")).toEqual([{ query: "  SELECT 1, NULL, 2.5, 'a', x'0102'\n" }]);
    expect(tabs()).toEqual(["SQLエディタ編集中", "結果 #11行"]);
    expect(activeTab()).toBe("結果 #11行");
    expect(screen.getByText("クエリ結果 #1")).toBeTruthy();
    expect(screen.getByText("5列")).toBeTruthy();
    expect(gridCells()).toEqual([["1", "", "2.5", "a", "[1, 2]"]]);
    expect(badges()).toEqual({ duration: "7ms", results: "1件の結果" });
    // Only the active tab's content exists.
    expect(screen.queryByTestId("editor")).toBeNull();
  });

  it("shows an empty answer as 0 rows and 0 columns over one empty cell", async () => {
    answers["SELECT 1 WHERE 0"] = [];
    await open();
    await type("SELECT 1 WHERE 0");
    await click(runButton());
    expect(activeTab()).toBe("結果 #10行");
    expect(screen.getByText("0列")).toBeTruthy();
    expect(gridCells()).toEqual([[""]]);
  });

  it("runs from the button, Control+Enter and the editor's binding, newest tab active each time", async () => {
    answers.q = [["a", "b"], ["c", "d"], ["e", "f"]];
    await open();
    await type("q");
    await click(runButton());
    expect(activeTab()).toBe("結果 #13行");

    await click(screen.getByText("SQLエディタ"));
    await ctrlEnter();
    expect(activeTab()).toBe("結果 #23行");
    expect(gridCells()).toEqual([["a", "b"], ["c", "d"], ["e", "f"]]);

    await click(screen.getByText("SQLエディタ"));
    expect((await editor()).value).toBe("q");
    await click(screen.getByTestId("editor-binding"));
    expect(tabs()).toEqual(["SQLエディタ編集中", "結果 #13行", "結果 #23行", "結果 #33行"]);
    expect(activeTab()).toBe("結果 #33行");
    expect(badges().results).toBe("3件の結果");
    expect(fake.callsOf("invoke_query_console")).toHaveLength(3);
  });

  it("keeps everything as it was when a query fails", async () => {
    answers.good = [["1"]];
    await open();
    await type("good");
    await click(runButton());
    const before = badges();
    await click(screen.getByText("SQLエディタ"));
    await type("bad");
    await click(runButton());
    expect(tabs()).toEqual(["SQLエディタ編集中", "結果 #11行"]);
    expect(activeTab()).toBe("SQLエディタ編集中");
    expect(badges()).toEqual(before);
    expect(screen.queryByTestId("loading-overlay")).toBeNull();
    expect(runButton()).toHaveProperty("disabled", false);
  });

  it("shows a failure's text over what is kept, until the next answer replaces it", async () => {
    answers.good = [["1"]];
    answers.other = [["2"], ["3"]];
    // The store's text is hostile: it must reach the page as text.
    answers.bad = new Error('no such table: <img src=x onerror="window.hit=1">');
    const failure = () => ({
      text: screen.queryByTestId("query-failure-text")?.textContent ?? null,
      note: screen.queryByTestId("query-failure-note")?.textContent ?? null,
    });
    await open();
    await type("bad");
    await click(runButton());
    // No result yet: nothing to tell apart.
    expect(failure()).toEqual({ text: 'no such table: <img src=x onerror="window.hit=1">', note: null });
    expect(document.querySelector(".console-failure img")).toBeNull();
    expect(screen.getByRole("alert").textContent).toContain("クエリの実行に失敗しました");

    await type("good");
    await click(runButton());
    expect(failure().text).toBeNull();
    await click(screen.getByText("SQLエディタ"));
    await type("bad");
    await click(screen.getByText("結果 #1"));
    await ctrlEnter();
    // Run from the result's tab, the failure stands over that result's rows.
    expect(activeTab()).toBe("結果 #11行");
    expect(failure().note).toBe("下の結果 #1 は、以前に実行したクエリの結果です");
    await click(screen.getByText("SQLエディタ"));
    expect(failure().note).toBe("結果 #1 は、以前に実行したクエリの結果です");

    await type("other");
    await click(runButton());
    expect(activeTab()).toBe("結果 #22行");
    expect(failure().text).toBeNull();
    expect(gridCells()).toEqual([["2"], ["3"]]);
    await click(screen.getByText("SQLエディタ"));
    await type("bad");
    await click(runButton());
    expect(failure().note).toBe("結果 #1〜#2 は、以前に実行したクエリの結果です");
    // Clearing the results clears the failure too.
    await click(screen.getByRole("button", { name: "オプション" }));
    await click(screen.getByText("結果をクリア"));
    expect(failure().text).toBeNull();
  });

  it("makes the editor and the grid give up the band's height, whatever its text needs", async () => {
    answers.good = [["1"]];
    // jsdom lays nothing out: the band reports the height a real window would give it.
    const rect = HTMLElement.prototype.getBoundingClientRect;
    vi.spyOn(HTMLElement.prototype, "getBoundingClientRect").mockImplementation(function (this: HTMLElement) {
      return this.classList.contains("console-failure") ? new DOMRect(0, 0, 800, 90.2) : rect.call(this);
    });
    const reserved = async () => Number((await editor()).dataset.reserved);
    const gridHeight = () => document.querySelector<HTMLElement>(".result-grid")!.style.height;
    await open();
    await type("bad");
    await click(runButton());
    expect(await reserved()).toBe(91);
    await type("good");
    await click(runButton());
    // jsdom's window is 768 px high.
    expect(gridHeight()).toBe("612px");
    await click(screen.getByText("SQLエディタ"));
    expect(await reserved()).toBe(0);
    await type("bad");
    await click(screen.getByText("結果 #1"));
    await ctrlEnter();
    expect(gridHeight()).toBe("521px");
  });

  it("does nothing for a blank editor, by button or keys", async () => {
    await open();
    await type(" \n\t ");
    expect(runButton()).toHaveProperty("disabled", true);
    await ctrlEnter();
    await click(screen.getByTestId("editor-binding"));
    expect(fake.callsOf("invoke_query_console")).toEqual([]);
  });

  it("shows the overlay while a query runs; the keys may start a second request", async () => {
    const pending: ((rows: unknown) => void)[] = [];
    fake.on("invoke_query_console", () => new Promise((resolve) => pending.push(resolve)));
    await open();
    await type("slow");
    await click(runButton());
    expect(screen.getByTestId("loading-overlay")).toBeTruthy();
    expect(runButton()).toHaveProperty("disabled", true);
    await ctrlEnter();
    expect(pending).toHaveLength(2);
    await act_(() => pending[1]([["second"]]));
    await act_(() => pending[0]([["first"]]));
    expect(screen.queryByTestId("loading-overlay")).toBeNull();
    expect(tabs().slice(1)).toEqual(["結果 #11行", "結果 #21行"]);
    expect(gridCells()).toEqual([["first"]]);
  });

  it("clears the results back to the editor tab and numbers the next result 1", async () => {
    answers.q = [["1"]];
    await open();
    await type("q");
    await click(runButton());
    await ctrlEnter();
    await click(screen.getByText("オプション"));
    await click(screen.getByText("結果をクリア"));
    expect(tabs()).toEqual(["SQLエディタ編集中"]);
    expect(activeTab()).toBe("SQLエディタ編集中");
    expect(badges()).toEqual({ duration: null, results: null });
    expect((await editor()).value).toBe("q");
    await ctrlEnter();
    expect(tabs()).toEqual(["SQLエディタ編集中", "結果 #11行"]);
  });

  it("copies the editor's text to the clipboard", async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
    await open();
    await type("SELECT 'x'");
    await click(screen.getByText("オプション"));
    await click(screen.getByText("クエリをコピー"));
    expect(writeText).toHaveBeenCalledWith("SELECT 'x'");
  });

  it("keeps grid edits in the shown copy only", async () => {
    answers.q = [["orig", "b"]];
    await open();
    await type("q");
    await click(runButton());
    const td = document.querySelector(".ht_master tbody td")!;
    await act_(() => {
      fireEvent.mouseDown(td);
      fireEvent.mouseUp(td);
    });
    await act_(() => fireEvent.keyDown(document.activeElement ?? document.body, { key: "Enter", keyCode: 13 }));
    const input = document.querySelector("textarea.handsontableInput") as HTMLTextAreaElement;
    await act_(() => {
      input.value = "edited";
      fireEvent.keyDown(input, { key: "Enter", keyCode: 13 });
    });
    expect(gridCells()[0][0]).toBe("edited");
    await click(screen.getByText("SQLエディタ"));
    await click(screen.getByText(/結果 #1/));
    expect(gridCells()).toEqual([["orig", "b"]]);
  });

  it("cancels the web view's own keys and context menu", async () => {
    await open();
    for (const init of [{ code: "KeyR", ctrlKey: true }, { code: "F5" }, { code: "Escape" }]) {
      const e = new KeyboardEvent("keydown", { ...init, cancelable: true, bubbles: true });
      window.dispatchEvent(e);
      expect(e.defaultPrevented).toBe(true);
    }
    const menu = new MouseEvent("contextmenu", { cancelable: true, bubbles: true });
    document.body.dispatchEvent(menu);
    expect(menu.defaultPrevented).toBe(true);
    const enter = new KeyboardEvent("keydown", { code: "Enter", ctrlKey: true, cancelable: true });
    window.dispatchEvent(enter);
    expect(enter.defaultPrevented).toBe(true);
  });
});

describe("Python console", { timeout: 30_000 }, () => {
  it("sends its code to a command the core refuses, and adds no result", async () => {
    await open("/editor/python");
    expect(screen.getByText("Python スクリプト")).toBeTruthy();
    expect(screen.getByText("Python実行環境")).toBeTruthy();
    expect(tabs()).toEqual(["Python エディタ"]);
    expect((await editor()).dataset.language).toBe("python");
    expect(screen.getByTestId("editor-placeholder").textContent).toBe(
      "Python を入力してください画面に表示されているCtrl＋Enter で実行できます",
    );
    await type("print(1)");
    await click(runButton());
    expect(fake.callsOf("invoke_python_exec")).toEqual([{ code: "print(1)" }]);
    expect(tabs()).toEqual(["Python エディタ編集中"]);
    expect(badges()).toEqual({ duration: null, results: null });
  });
});
