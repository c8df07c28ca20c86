// Connects the change log to a grid: its cell changes, row insertions and removals, its undo
// and redo, and the context menu.
//
// The hooks are added after the grid is built, so they run after the grid's own undo history
// has taken the action in; the log stores each action's statements at the same place.
import { readClipboardText } from "../bridge";
import {
  type LogAction,
  type Sheet,
  type SheetRows,
  appendRows,
  did,
  insertRows,
  recordCells,
  redoAction,
  removeRows,
  undoAction,
} from "./change_log";
import { clipboardCells } from "./grid_parts";
import type { Grid } from "./grid_type";
import type { Cell } from "./statements";

export type LogBinding = {
  rows: () => SheetRows;
  sheet: () => Sheet;
  changed: () => void;
};

const RECORDED = new Set(["edit", "CopyPaste.paste", "Autofill.fill"]);
const INSERT_SOURCE = "ChangeLog.insert";
const isUndoRedo = (source: string) => source === "UndoRedo.undo" || source === "UndoRedo.redo";

const stacks = (hot: Grid) => hot.undoRedo;

const same = (a: unknown, b: unknown) => (a ?? "") === (b ?? "");

// The hooks and the context menu share the insertion in progress. `contextMenu` belongs in the
// grid's own settings (giving it later through updateSettings costs a full render of the grid);
// `attach` adds the hooks once the grid is built.
export function changeLogGrid(log: LogBinding): { contextMenu: Record<string, unknown>; attach(hot: Grid): void } {
  let grid: Grid | null = null;
  let inserting: LogAction | null = null;
  const attach = (hot: Grid) => {
    grid = hot;
    addHooks(hot, log, () => {
      const action = inserting;
      inserting = null;
      return action;
    });
  };

  const insert = (where: "above" | "below", selection: Selection[]) => {
    const first = selection[0];
    if (!grid || !first) return;
    const top = Math.max(0, Math.min(first.start.row, first.end.row));
    const bottom = Math.max(0, first.start.row, first.end.row);
    const { at, action } = insertRows(log.rows(), log.sheet(), where, top, bottom);
    inserting = action;
    grid.alter("insert_row", at, bottom - top + 1, INSERT_SOURCE);
  };

  const paste = async () => {
    const hot = grid;
    if (!hot) return;
    let text: string;
    try {
      text = await readClipboardText();
    } catch (e) {
      console.error(e);
      return;
    }
    const last = hot.getSelectedLast();
    if (!last) return;
    const [r0, c0] = [Math.max(0, last[0]), Math.max(0, last[1])];
    const cols = hot.countCols();
    clipboardCells(text).forEach((line, i) =>
      line.forEach((value, j) => {
        if (c0 + j < cols) hot.setDataAtCell(r0 + i, c0 + j, value, "edit");
      }),
    );
  };

  const contextMenu = {
    items: {
      cut: { name: "切り取り" },
      copy: { name: "コピー" },
      paste: { name: "貼り付け", callback: () => void paste() },
      sp1: "---------",
      insert_row_above: {
        name: "行を上に挿入",
        callback: (_key: string, selection: Selection[]) => insert("above", selection),
      },
      insert_row_below: {
        name: "行を下に挿入",
        callback: (_key: string, selection: Selection[]) => insert("below", selection),
      },
      sp2: "---------",
      remove_row: { name: "行を削除" },
      sp3: "---------",
      undo: { name: "元に戻す" },
      redo: { name: "やり直し" },
    },
  };
  return { contextMenu, attach };
}

// The same for a grid built without the menu.
export function attachChangeLog(hot: Grid, log: LogBinding): void {
  const bound = changeLogGrid(log);
  bound.attach(hot);
  hot.updateSettings({ contextMenu: bound.contextMenu });
}

function addHooks(hot: Grid, log: LogBinding, takeInserting: () => LogAction | null): void {
  const record = (action: LogAction | null) => {
    const s = stacks(hot);
    if (s) did(log.rows(), s.doneActions.length, action);
    log.changed();
    hot.render();
  };

  hot.addHook("afterChange", (changes: [number, unknown, unknown, unknown][] | null, source: string) => {
    if (!changes || isUndoRedo(String(source)) || source === "loadData") return;
    let action: LogAction | null = null;
    if (RECORDED.has(String(source))) {
      const changed = changes.filter(([, , before, after]) => !same(before, after)).map(([row]) => row);
      action = recordCells(log.rows(), log.sheet(), changed, (r) => hot.getDataAtRow(r) as Cell[]);
    }
    record(action);
  });

  hot.addHook("afterCreateRow", (index: number, amount: number, source: string) => {
    const src = String(source);
    if (isUndoRedo(src)) return;
    if (src === INSERT_SOURCE) {
      record(takeInserting());
      return;
    }
    const made = appendRows(log.rows(), index, amount);
    // The grid keeps no undo step for rows it adds by itself ('auto').
    if (src === "auto") return log.changed();
    record({ batches: [], effect: { kind: "insert", at: index, rows: made } });
  });

  hot.addHook("afterRemoveRow", (index: number, amount: number, _physical: unknown, source: string) => {
    const src = String(source);
    if (isUndoRedo(src)) return;
    const action = removeRows(log.rows(), log.sheet(), index, amount, Date.now());
    if (src === "auto") return log.changed();
    record(action);
  });

  hot.addHook("beforeUndo", () => {
    const s = stacks(hot);
    if (s) undoAction(log.rows(), s.doneActions.length, s.undoneActions.length);
  });
  hot.addHook("beforeRedo", () => {
    const s = stacks(hot);
    if (s) redoAction(log.rows(), s.doneActions.length, s.undoneActions.length);
  });
  const settle = () => {
    log.changed();
    hot.render();
  };
  hot.addHook("afterUndo", settle);
  hot.addHook("afterRedo", settle);
}

type Selection = { start: { row: number; col: number }; end: { row: number; col: number } };
