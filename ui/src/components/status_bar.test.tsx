import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { installFakeBridge } from "../fake_bridge";
import type { CellValue } from "../logic/stats";
import type { SheetEntry } from "../logic/sheets";
import { StatusBar } from "./StatusBar";

afterEach(cleanup);

function bar(selected: CellValue[], files: SheetEntry[] = [{ table: "T1", name: "a", status: "loaded" }]) {
  installFakeBridge();
  render(<StatusBar status={{ isInFileBase: false, selected }} setStatus={() => {}} files={files} />);
  const right = document.querySelector('[data-testid="selection-stats"]')!;
  return {
    texts: [...right.children].map((c) => c.textContent),
    toggle: document.getElementById("custom-toggle-switch") as HTMLInputElement,
  };
}

describe("StatusBar", () => {
  it.each([
    [["1", "2", "word"], ["平均: 1", "個数: 3", "合計: 3"]],
    [["a", "b"], ["個数: 2"]],
    [["", null], ["平均: 0", "個数: 2", "合計: 0"]],
    [[], []],
  ] as [CellValue[], string[]][])("shows %j as %j", (selected, expected) => {
    expect(bar(selected).texts).toEqual(expected);
  });

  it("disables the mode switch while any sheet loads", () => {
    const { toggle } = bar([], [
      { table: "T1", name: "a", status: "loaded" },
      { table: "T2", name: "b", status: "loading" },
    ]);
    expect(toggle.disabled).toBe(true);
    cleanup();
    expect(bar([]).toggle.disabled).toBe(false);
  });
});
