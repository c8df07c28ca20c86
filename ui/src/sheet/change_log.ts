// The grid's rows as the sheet knows them, and the edits recorded against them until a commit.
//
// Everything here is plain data and functions; the view feeds it from the grid's hooks. The
// log mirrors the grid's own undo history: `done` and `undone` hold, at the same index as the
// grid's undo and redo stacks, the statements that grid action recorded (or null when it
// recorded none), so an undo or redo moves exactly the statements of the action the grid
// undid, and the row list follows rows that undo and redo take out or put back.
import { valuesAbove, valuesBelow, valuesBetween } from "./display_order";
import {
  type Cell,
  ordinalInsertStatement,
  pendingRowDeleteStatement,
  pendingRowUpdateStatement,
  rowInsertStatement,
  rowUpdateStatement,
  softDeleteStatement,
} from "./statements";

export type RowRecord = {
  id: number; // the stored id, or a temporary id (negative) for a row not yet committed
  position: number | null; // a stored row's position; null while not committed
  ordinal: number | null; // the stored ordinal, or the value given to a new row
  needsInsert: boolean; // a row the grid appended whose insertion is not recorded yet
};

export type ChangeEntry = { key?: number; value: string };
export type ChangeBatch = { sql: ChangeEntry[] };

type RowEffect = { kind: "insert" | "remove"; at: number; rows: RowRecord[] };

export type LogAction = {
  batches: ChangeBatch[];
  effect?: RowEffect;
  adopted?: RowRecord[]; // appended rows whose insertion this action recorded
};

export type SheetRows = {
  rows: RowRecord[];
  known: Set<number>; // display-order values of stored rows, their neighbours and new rows
  nextTempId: number;
  done: (LogAction | null)[];
  undone: (LogAction | null)[];
};

export type PageAnswer = {
  ids: number[];
  ordinals: number[];
  stored?: (number | null)[];
  before?: (number | null)[];
  after?: (number | null)[];
};

// The rows of a fetched page; the temporary id counter lives on across fetches.
export function loadPage(answer: PageAnswer, nextTempId = -1): SheetRows {
  const known = new Set<number>();
  const add = (v: number | null | undefined) => {
    if (typeof v === "number" && Number.isFinite(v)) known.add(v);
  };
  const rows = answer.ids.map((id, i) => {
    const stored = answer.stored ? answer.stored[i] : answer.ordinals[i];
    add(stored);
    add(answer.before?.[i]);
    add(answer.after?.[i]);
    return { id, position: answer.ordinals[i] ?? null, ordinal: stored ?? null, needsInsert: false };
  });
  return { rows, known, nextTempId, done: [], undone: [] };
}

export type Sheet = { table: string; origins: readonly string[] };

function newRows(state: SheetRows, values: number[], needsInsert: boolean): RowRecord[] {
  return values.map((v) => {
    state.known.add(v);
    return { id: state.nextTempId--, position: null, ordinal: v, needsInsert };
  });
}

// Values for `amount` rows at `at` that the grid added by itself: after the last row above
// them that has a value.
function appendedValues(state: SheetRows, at: number, amount: number): number[] {
  let anchor: number | null = null;
  for (let r = Math.min(at, state.rows.length) - 1; r >= 0 && anchor === null; r--)
    anchor = state.rows[r].ordinal;
  if (anchor !== null) return valuesBelow(state.known, anchor, amount);
  return valuesBetween(state.known.size ? Math.max(...state.known) : null, null, amount);
}

// Records for rows that the grid has beyond the list (appended by a paste or a fill, or the
// empty row of an empty page); their insertion is recorded with their first change.
export function appendRows(state: SheetRows, at: number, amount: number): RowRecord[] {
  const made = newRows(state, appendedValues(state, at, amount), true);
  state.rows.splice(Math.min(at, state.rows.length), 0, ...made);
  return made;
}

export function ensureRows(state: SheetRows, count: number): void {
  if (state.rows.length < count) appendRows(state, state.rows.length, count - state.rows.length);
}

// One grid event's cell changes: one statement per changed row, in the order given.
export function recordCells(
  state: SheetRows,
  sheet: Sheet,
  changedRows: readonly number[],
  cellsOf: (row: number) => Cell[],
): LogAction | null {
  const seen = new Set<number>();
  const entries: ChangeEntry[] = [];
  const adopted: RowRecord[] = [];
  for (const r of changedRows) {
    if (seen.has(r)) continue;
    seen.add(r);
    ensureRows(state, r + 1);
    const rec = state.rows[r];
    const cells = cellsOf(r);
    if (rec.needsInsert) {
      rec.needsInsert = false;
      adopted.push(rec);
      entries.push({ key: rec.id, value: rowInsertStatement(sheet.table, sheet.origins, cells, rec.ordinal) });
    } else if (rec.position === null) {
      entries.push({ key: rec.id, value: pendingRowUpdateStatement(sheet.table, sheet.origins, cells, rec.ordinal) });
    } else {
      entries.push({ key: rec.id, value: rowUpdateStatement(sheet.table, sheet.origins, cells, rec.id) });
    }
  }
  if (entries.length === 0) return null;
  return { batches: [{ sql: entries }], adopted };
}

// Rows inserted through the menu above row `top` or below row `bottom`, n of them. The records
// go into the list at the returned index; the caller inserts as many empty grid rows there.
export function insertRows(
  state: SheetRows,
  sheet: Sheet,
  where: "above" | "below",
  top: number,
  bottom: number,
): { at: number; action: LogAction } {
  const n = bottom - top + 1;
  const at = where === "above" ? top : bottom + 1;
  const anchorRow = state.rows[where === "above" ? top : bottom];
  let values: number[];
  if (anchorRow && anchorRow.ordinal !== null) {
    values =
      where === "above"
        ? valuesAbove(state.known, anchorRow.ordinal, n)
        : valuesBelow(state.known, anchorRow.ordinal, n);
  } else {
    values = appendedValues(state, at, n);
  }
  const rows = newRows(state, values, false);
  state.rows.splice(at, 0, ...rows);
  const batches = rows.map((r) => ({
    sql: [{ key: -(r.ordinal as number), value: ordinalInsertStatement(sheet.table, r.ordinal) }],
  }));
  return { at, action: { batches, effect: { kind: "insert", at, rows } } };
}

// Rows the grid removed at `at` (a run of `amount` rows), recorded as deletions.
export function removeRows(state: SheetRows, sheet: Sheet, at: number, amount: number, now: number): LogAction {
  const rows = state.rows.splice(at, amount);
  const batches = rows.map((r) => ({
    sql: [
      {
        key: r.id,
        value:
          r.position === null
            ? pendingRowDeleteStatement(sheet.table, r.ordinal, now)
            : softDeleteStatement(sheet.table, r.id, now),
      },
    ],
  }));
  return { batches, effect: { kind: "remove", at, rows } };
}

function putBack(state: SheetRows, effect: RowEffect) {
  state.rows.splice(effect.at, 0, ...effect.rows);
}
function takeOut(state: SheetRows, effect: RowEffect) {
  state.rows.splice(effect.at, effect.rows.length);
}

// The grid did an action; `doneCount` is its undo stack's length afterwards.
export function did(state: SheetRows, doneCount: number, action: LogAction | null): void {
  state.done.length = doneCount;
  state.done[doneCount - 1] = action;
  state.undone.length = 0;
}

// The grid is undoing the action that stood at `doneCount` (its stack's length after taking it)
// and will put it at `undoneCount` of its redo stack.
export function undoAction(state: SheetRows, doneCount: number, undoneCount: number): void {
  const action = state.done[doneCount] ?? null;
  state.done.length = doneCount;
  state.undone.length = undoneCount;
  state.undone[undoneCount] = action;
  if (!action) return;
  if (action.effect?.kind === "insert") takeOut(state, action.effect);
  if (action.effect?.kind === "remove") putBack(state, action.effect);
  for (const r of action.adopted ?? []) r.needsInsert = true;
}

export function redoAction(state: SheetRows, doneCount: number, undoneCount: number): void {
  const action = state.undone[undoneCount] ?? null;
  state.undone.length = undoneCount;
  state.done.length = doneCount;
  state.done[doneCount] = action;
  if (!action) return;
  if (action.effect?.kind === "insert") putBack(state, action.effect);
  if (action.effect?.kind === "remove") takeOut(state, action.effect);
  for (const r of action.adopted ?? []) r.needsInsert = false;
}

// What a commit sends: every statement of the actions not undone, in recording order.
export function commitList(state: SheetRows): string[] {
  const list: string[] = [];
  for (const action of state.done)
    for (const batch of action?.batches ?? []) for (const e of batch.sql) if (e.value) list.push(e.value);
  return list;
}

export function hasChanges(state: SheetRows): boolean {
  return state.done.some((a) => a !== null && a.batches.length > 0);
}
