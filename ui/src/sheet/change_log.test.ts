import { describe, expect, it } from "vitest";
import {
  appendRows,
  commitList,
  did,
  hasChanges,
  insertRows,
  loadPage,
  recordCells,
  redoAction,
  removeRows,
  undoAction,
  type SheetRows,
} from "./change_log";
import { valuesBetween } from "./display_order";

const sheet = { table: "T", origins: ["col_1"] };
const NOW = 1_700_000_000_000;

// A page of stored rows given as [id, position, stored, before, after].
function page(rows: [number, number, number, number | null, number | null][]): SheetRows {
  return loadPage({
    ids: rows.map((r) => r[0]),
    ordinals: rows.map((r) => r[1]),
    stored: rows.map((r) => r[2]),
    before: rows.map((r) => r[3]),
    after: rows.map((r) => r[4]),
  });
}

// Applies an action the way the grid would record it.
function apply(state: SheetRows, action: ReturnType<typeof recordCells>) {
  did(state, state.done.length + 1, action);
}

const inserted = (list: string[]) =>
  list.filter((s) => s.startsWith("INSERT")).map((s) => Number(/VALUES \(([^,)]+)/.exec(s)![1]));

describe("display order", () => {
  it.each([
    [3, 4, 2, [3 + 1 / 3, 3 + 2 / 3]],
    [1000, null, 1, [1000.5]],
    [null, 1, 1, [0.5]],
    [null, null, 2, [1, 2]],
  ])("between %j and %j, %i rows", (prev, next, n, values) => {
    expect(valuesBetween(prev, next, n)).toEqual(values);
  });

  it.each([
    // Page rows [id, position, stored, before, after]; insert where at which row; expected values.
    ["plain sheet, above row 2", [[1, 1, 1, null, 2], [2, 2, 2, 1, 3]], "above", 1, [1.5]],
    ["above the first row of the sheet", [[1, 1, 1, null, 2]], "above", 0, [0.5]],
    ["below the last row", [[9, 1000, 1000, 999, null]], "below", 0, [1000.5]],
    // Sorted page: on screen row 0 is stored 10, whose display neighbours are 7 and 12.
    ["sorted page", [[5, 4, 10, 7, 12], [2, 1, 1, null, 3]], "above", 0, [8.5]],
    ["sorted page, below", [[5, 4, 10, 7, 12], [2, 1, 1, null, 3]], "below", 0, [11]],
    // After deletions and earlier insertions the stored values are not positions.
    ["gaps in stored values", [[3, 2, 2.75, 2.5, 40]], "below", 0, [21.375]],
  ] as const)("%s", (_name, rows, where, at, values) => {
    const state = page(rows.map((r) => [...r]) as never);
    const { action } = insertRows(state, sheet, where, at, at);
    expect(inserted(action.batches.flatMap((b) => b.sql.map((e) => e.value)))).toEqual(values);
  });

  it("a second insertion next to a pending row stays between it and the stored neighbour", () => {
    const state = page([[1, 1, 1, null, 2], [2, 2, 2, 1, 3]]);
    insertRows(state, sheet, "above", 1, 1); // 1.5 at grid row 1
    const { action } = insertRows(state, sheet, "above", 2, 2); // above stored row 2 again
    expect(inserted(action.batches.map((b) => b.sql[0].value))).toEqual([1.75]);
    const below = insertRows(state, sheet, "below", 0, 0); // below stored row 1: before 1.5
    expect(inserted(below.action.batches.map((b) => b.sql[0].value))).toEqual([1.25]);
  });
});

describe("recording", () => {
  it("inserting two rows above a row and typing into the second", () => {
    const fresh = page([[1, 1, 1, null, 2], [2, 2, 2, 1, 3], [3, 3, 3, 2, null]]);
    const two = insertRows(fresh, sheet, "above", 2, 3); // a selection of two rows
    expect(two.at).toBe(2);
    apply(fresh, two.action);
    expect(fresh.rows.map((r) => r.position)).toEqual([1, 2, null, null, 3]);
    expect(fresh.rows.slice(2, 4).map((r) => r.id)).toEqual([-1, -2]);
    apply(fresh, recordCells(fresh, sheet, [3], () => ["x"]));
    const list = commitList(fresh);
    expect(list).toHaveLength(3);
    expect(inserted(list)).toEqual([2 + 1 / 3, 2 + 2 / 3]);
    expect(list[2]).toContain(`SET "col_1" = 'x'`);
    expect(list[2]).toContain(`WHERE "ordinal" = ${2 + 2 / 3}`);
  });

  it("one statement per changed row, in row order, and a stored row by its id", () => {
    const state = page([[10, 1, 1, null, 2], [11, 2, 2, 1, 3], [12, 3, 3, 2, null]]);
    const action = recordCells(state, sheet, [2, 0, 2, 1], (r) => [`v${r}`]);
    expect(action!.batches).toHaveLength(1);
    expect(action!.batches[0].sql.map((e) => e.key)).toEqual([12, 10, 11]);
    expect(recordCells(state, sheet, [], () => [])).toBeNull();
  });

  it("appended rows are inserted once, with all their changes, after the last row", () => {
    const state = page([[10, 1, 5, 4, 6]]);
    appendRows(state, 1, 2); // the grid grew by two rows during a paste
    apply(state, recordCells(state, sheet, [1, 2], (r) => [`p${r}`]));
    apply(state, recordCells(state, sheet, [2], () => ["again"]));
    const list = commitList(state);
    expect(list.filter((s) => s.startsWith("INSERT"))).toHaveLength(2);
    expect(inserted(list)).toEqual([5 + 1 / 3, 5 + 2 / 3]);
    expect(list[2]).toContain(`WHERE "ordinal" = ${5 + 2 / 3}`);
  });

  it("removing rows records one deletion each; a pending row is found by its value", () => {
    const state = page([[10, 1, 1, null, 2], [11, 2, 2, 1, null]]);
    apply(state, insertRows(state, sheet, "below", 1, 1).action);
    const action = removeRows(state, sheet, 1, 2, NOW);
    apply(state, action);
    expect(state.rows.map((r) => r.id)).toEqual([10]);
    const list = commitList(state);
    expect(list[1]).toContain(`WHERE "id" = 11;`);
    expect(list[2]).toContain(`WHERE "ordinal" = 2.5\n`);
    expect(list[2]).toContain(`"deleted_at" = 1700000000`);
  });
});

describe("undo and redo", () => {
  it("an undone edit is not sent; redoing brings it back", () => {
    const state = page([[10, 1, 1, null, null]]);
    apply(state, recordCells(state, sheet, [0], () => ["a"]));
    undoAction(state, 0, 0);
    expect(hasChanges(state)).toBe(false);
    expect(commitList(state)).toEqual([]);
    redoAction(state, 0, 0);
    expect(commitList(state)).toHaveLength(1);
  });

  it("grid actions that recorded nothing keep the log in step", () => {
    const state = page([[10, 1, 1, null, null]]);
    apply(state, recordCells(state, sheet, [0], () => ["a"]));
    apply(state, null); // e.g. the same text typed again
    undoAction(state, 1, 0); // undoes the empty action
    expect(commitList(state)).toHaveLength(1);
  });

  it("undo and redo of an insertion and a removal keep the rows and statements together", () => {
    const state = page([[10, 1, 1, null, 2], [11, 2, 2, 1, null]]);
    apply(state, insertRows(state, sheet, "above", 1, 1).action);
    apply(state, removeRows(state, sheet, 0, 1, NOW));
    expect(state.rows.map((r) => r.id)).toEqual([-1, 11]);
    undoAction(state, 1, 0);
    expect(state.rows.map((r) => r.id)).toEqual([10, -1, 11]);
    undoAction(state, 0, 1);
    expect(state.rows.map((r) => r.id)).toEqual([10, 11]);
    expect(commitList(state)).toEqual([]);
    redoAction(state, 0, 1);
    redoAction(state, 1, 0);
    expect(state.rows.map((r) => r.id)).toEqual([-1, 11]);
    expect(commitList(state)).toHaveLength(2);
  });

  it("an undone first change of an appended row makes the next change insert it again", () => {
    const state = page([[10, 1, 1, null, null]]);
    appendRows(state, 1, 1);
    apply(state, recordCells(state, sheet, [1], () => ["a"]));
    undoAction(state, 0, 0);
    apply(state, recordCells(state, sheet, [1], () => ["b"]));
    const list = commitList(state);
    expect(list).toHaveLength(1);
    expect(list[0]).toMatch(/^INSERT INTO "T" \("ordinal", "col_1"\)\n {23}VALUES \(1\.5, 'b'\);$/);
  });
});
