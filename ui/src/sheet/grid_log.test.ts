import { describe, expect, it } from "vitest";
import { commitList, loadPage, type SheetRows } from "./change_log";
import { attachChangeLog } from "./grid_log";
import { createGrid, type Grid } from "./grid_type";

// A real grid of three stored rows (ids 10, 11, 12 at positions and ordinals 1, 2, 3).
function setup(): { hot: Grid; state: () => SheetRows } {
  const el = document.createElement("div");
  document.body.appendChild(el);
  const hot = createGrid(el, { data: [["a"], ["b"], ["c"]], columns: [{ data: 0 }], minRows: 1 });
  let state = loadPage({ ids: [10, 11, 12], ordinals: [1, 2, 3], stored: [1, 2, 3], before: [null, 1, 2], after: [2, 3, null] });
  attachChangeLog(hot, { rows: () => state, sheet: () => ({ table: "T", origins: ["col_1"] }), changed: () => {} });
  return { hot, state: () => state };
}

const menu = (hot: Grid, key: string, top: number, bottom: number) => {
  const item = hot.getPlugin("contextMenu").hot.getSettings().contextMenu.items[key];
  item.callback.call(hot, key, [{ start: { row: top, col: 0 }, end: { row: bottom, col: 0 } }]);
};

describe("the log on a real grid", () => {
  it("follows edits, undo and redo", () => {
    const { hot, state } = setup();
    hot.setDataAtCell(0, 0, "a", "edit"); // same text: nothing recorded
    hot.setDataAtCell(1, 0, "x", "edit");
    expect(commitList(state())).toHaveLength(1);
    expect(commitList(state())[0]).toContain(`WHERE "id" = 11;`);
    (hot as unknown as { undo(): void }).undo();
    expect(commitList(state())).toEqual([]);
    (hot as unknown as { redo(): void }).redo();
    expect(commitList(state())).toHaveLength(1);
  });

  it("inserts two rows above a row, types into the second, and undoes the insertion", () => {
    const { hot, state } = setup();
    menu(hot, "insert_row_above", 1, 2);
    expect(hot.countRows()).toBe(5);
    expect(state().rows.map((r) => r.id)).toEqual([10, -1, -2, 11, 12]);
    hot.setDataAtCell(2, 0, "new", "edit");
    const list = commitList(state());
    expect(list).toHaveLength(3);
    expect(list[2]).toContain(`WHERE "ordinal" = ${1 + 2 / 3}`);
    const undo = () => (hot as unknown as { undo(): void }).undo();
    undo();
    undo();
    expect(hot.countRows()).toBe(3);
    expect(state().rows.map((r) => r.id)).toEqual([10, 11, 12]);
    expect(commitList(state())).toEqual([]);
    (hot as unknown as { redo(): void }).redo();
    expect(state().rows.map((r) => r.id)).toEqual([10, -1, -2, 11, 12]);
    expect(commitList(state())).toHaveLength(2);
  });

  it("removes rows, and a paste past the end inserts new rows once", () => {
    const { hot, state } = setup();
    hot.alter("remove_row", 0, 2, "ContextMenu.removeRow");
    expect(state().rows.map((r) => r.id)).toEqual([12]);
    hot.setDataAtCell([[1, 0, "p1"], [2, 0, "p2"]] as never, undefined as never, undefined, "CopyPaste.paste");
    expect(hot.countRows()).toBe(3);
    hot.setDataAtCell(2, 0, "p2b", "edit");
    const list = commitList(state());
    expect(list.filter((s) => s.includes(`"deleted_at" = `))).toHaveLength(2);
    expect(list.filter((s) => s.startsWith("INSERT"))).toHaveLength(2);
    expect(list[list.length - 1]).toContain(`'p2b'`);
    (hot as unknown as { undo(): void }).undo();
    expect(commitList(state()).filter((s) => s.includes("p2b"))).toEqual([]);
  });
});
