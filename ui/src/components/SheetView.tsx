import "handsontable/dist/handsontable.full.css";
import { useCallback, useEffect, useRef, useState } from "react";
import { Button, Dropdown, Toast, ToastContainer } from "react-bootstrap";
import { invoke, listen } from "../bridge";
import { openSqlConsole } from "../actions/open_console";
import type { SheetEntry } from "../logic/sheets";
import type { SetStatus, SheetStatus } from "../logic/sheet_status";
import type { SetFiles } from "../pages/useStartScreen";
import { HoverTip } from "./HoverTip";
import { Icon } from "./Icon";
import { LoadingOverlay } from "./LoadingOverlay";
import { type ColumnSetting, cachedColumns, learnColumns, rememberColumns, shownColumns } from "../sheet/column_settings";
import { type SheetRows, commitList, hasChanges, loadPage, type PageAnswer } from "../sheet/change_log";
import { changeLogGrid } from "../sheet/grid_log";
import { headerHtml, selectedValues } from "../sheet/grid_parts";
import { escapeHtml } from "../sheet/html_text";
import { moveColumns } from "../sheet/column_move";
import { type Grid, SHARED_GRID_SETTINGS, createGrid } from "../sheet/grid_type";
import {
  PAGE_SIZES,
  lastOffset,
  nextDisabled,
  nextOffset,
  pageSizeLabel,
  prevDisabled,
  prevOffset,
  rangeText,
  rowHeaderText,
  totalText,
} from "../sheet/paging";
import { buildFilters, buildOrder } from "../sheet/select_args";
import { restoreCarriedLook } from "../dialogs/sheet_settings";
import { useSheetDialogs } from "../dialogs/useSheetDialogs";

export type SheetViewProps = {
  file: SheetEntry;
  setFiles: SetFiles;
  status: SheetStatus;
  setStatus: SetStatus;
  // Dialogs that attach to the toolbar; each is told which column or action was asked for.
  onOpenSortFilter?: (column: ColumnSetting) => void;
  onOpenSettings?: () => void;
  onOpenExport?: () => void;
};

type SelectAnswer = PageAnswer & { total: number; data: string[][] };
type InfoAnswer = { total: number; columns: string[] };
type Selection = [number, number, number, number][];

// One sheet: the paging toolbar over a grid of one page of its rows, with the change log.
export function SheetView({ file, setFiles, setStatus, onOpenSortFilter, onOpenSettings, onOpenExport }: SheetViewProps) {
  const table = file.table;
  const [columns, setColumnsState] = useState<ColumnSetting[]>(() => cachedColumns(table));
  const [busy, setBusy] = useState(false);
  const [pageSize, setPageSize] = useState(1000);
  const [offset, setOffset] = useState(0);
  const [total, setTotal] = useState(100);
  const [refreshMark, setRefreshMark] = useState(() => Date.now());
  const [exportNotice, setExportNotice] = useState(false);
  const [pageMenuOpen, setPageMenuOpen] = useState(false);
  const [, setTick] = useState(0);
  const bump = useCallback(() => setTick((t) => t + 1), []);

  const area = useRef<HTMLDivElement>(null);
  const grid = useRef<Grid | null>(null);
  const rows = useRef<SheetRows>(loadPage({ ids: [], ordinals: [] }));
  const lastSelection = useRef<Selection>([]);
  const closed = useRef(false);
  const timers = useRef(new Set<ReturnType<typeof setTimeout>>());

  // The view's settings as they are now, for fetches and grid hooks that outlive a render.
  const now = useRef({ table, columns, pageSize, offset, file });
  now.current = { table, columns, pageSize, offset, file };

  const setColumns = useCallback(
    (next: ColumnSetting[]) => {
      rememberColumns(now.current.table, next);
      now.current.columns = next;
      setColumnsState(next);
    },
    [],
  );

  const later = useCallback((ms: number, run: () => void) => {
    const t = setTimeout(() => {
      timers.current.delete(t);
      if (!closed.current) run();
    }, ms);
    timers.current.add(t);
  }, []);

  const buildGrid = useCallback(
    (answer: SelectAnswer | null) => {
      const el = area.current;
      if (!el) return;
      const cols = now.current.columns;
      const shown = shownColumns(cols);
      grid.current?.destroy();
      grid.current = null;
      const log = answer
        ? changeLogGrid({
            rows: () => rows.current,
            sheet: () => ({ table: now.current.table, origins: shownColumns(now.current.columns).map((c) => c.origin) }),
            changed: bump,
          })
        : null;
      const settings: Record<string, unknown> = {
        data: answer ? answer.data : [[]],
        // The grid writes its header content as HTML (in its ghost tables too) before the hook
        // below replaces it.
        colHeaders: answer ? shown.map((c) => escapeHtml(c.name)) : true,
        // The c-th grid column reads element c of each row. The empty grid (nothing shown)
        // keeps the grid's own single column.
        ...(answer && shown.length > 0 ? { columns: shown.map((_, c) => ({ data: c })) } : {}),
        rowHeaders: (r: number) => rowHeaderText(rows.current.rows[r]?.position),
        rowHeaderWidth: 100,
        colWidths: 150,
        autoColumnSize: true,
        manualColumnResize: true,
        manualRowResize: true,
        manualColumnMove: true,
        manualRowMove: false,
        columnSorting: false,
        fillHandle: true,
        copyPaste: true,
        minCols: 1,
        minRows: 1,
        ...SHARED_GRID_SETTINGS,
        width: "100%",
        height: "100%",
        afterGetColHeader: (col: number, th: HTMLElement) => {
          if (col < 0) return;
          const column = shownColumns(now.current.columns)[col];
          const name = column ? column.name : th.textContent ?? "";
          th.innerHTML = headerHtml(name, column?.sorting?.sortOrder);
          const box = th.querySelector<HTMLElement>(".sheet-header-buttons");
          box?.addEventListener("mousedown", (e) => e.stopPropagation());
          box?.addEventListener("click", (e) => e.stopPropagation());
          th.querySelector(".sheet-header-filter")?.addEventListener("click", (e) => {
            e.stopPropagation();
            if (column) onOpenSortFilterRef.current?.(column);
          });
        },
        afterColumnMove: (moved: number[], target: number) => {
          const next = moveColumns(now.current.columns, moved, target);
          requestAnimationFrame(() => {
            if (!closed.current) setColumns(next);
          });
        },
        afterColumnResize: (col: number, width: number) => {
          const column = shownColumns(now.current.columns)[col];
          if (column) column.width = width;
        },
        afterSelectionEnd: () => {
          const hot = grid.current;
          if (!hot) return;
          const ranges = hot.getSelected() ?? [];
          lastSelection.current = ranges;
          const values = selectedValues(ranges, (r, c) => hot.getDataAtCell(r, c) as string | null);
          setStatus((s) => ({ ...s, selected: values }));
        },
      };
      if (log) settings.contextMenu = log.contextMenu;
      const hot = createGrid(el, settings);
      grid.current = hot;
      log?.attach(hot);
    },
    [bump, setColumns, setStatus],
  );

  const onOpenSortFilterRef = useRef(onOpenSortFilter);
  const sheetDialogs = useSheetDialogs({
    file,
    setFiles,
    columns,
    setColumns,
    grid: () => grid.current,
    pageSize,
    offset,
    refresh: () => setRefreshMark(Date.now()),
    onExportStarted: () => setExportNotice(true),
  });
  onOpenSortFilterRef.current = onOpenSortFilter ?? ((column) => sheetDialogs.openSortFilter(column.origin));

  const fetchPage = useCallback(async () => {
    const { table, columns, pageSize, offset } = now.current;
    if (columns.length === 0) return;
    setBusy(true);
    const holder = area.current?.querySelector<HTMLElement>(".wtHolder");
    const top = holder?.scrollTop ?? 0;
    const left = holder?.scrollLeft ?? 0;
    try {
      const answer = await invoke<SelectAnswer>("invoke_select", {
        table,
        columns: shownColumns(columns).map((c) => c.origin),
        offset,
        limit: pageSize,
        order: buildOrder(columns),
        filters: buildFilters(columns),
      });
      if (closed.current) return;
      rows.current = loadPage(answer, rows.current.nextTempId);
      buildGrid(answer);
      const hot = grid.current;
      if (!hot) return;
      const selection = lastSelection.current;
      const inside = selection.every(
        ([r1, c1, r2, c2]) => Math.max(r1, r2) < hot.countRows() && Math.max(c1, c2) < hot.countCols(),
      );
      if (selection.length && inside) hot.selectCells(selection, false);
      const manual = hot.getPlugin("manualColumnResize");
      shownColumns(now.current.columns).forEach((c, i) => manual.setManualSize(i, c.width));
      hot.render();
      const holderNow = area.current?.querySelector<HTMLElement>(".wtHolder");
      if (holderNow) {
        holderNow.scrollTop = top;
        holderNow.scrollLeft = left;
      }
      bump();
    } catch (e) {
      console.error(e);
    } finally {
      if (!closed.current) setBusy(false);
    }
  }, [buildGrid, bump]);

  const learn = useCallback(
    async (thenFetch: boolean) => {
      let info: InfoAnswer;
      try {
        info = await invoke<InfoAnswer>("invoke_info", { table: now.current.table });
      } catch (e) {
        console.error(e);
        return;
      }
      if (closed.current) return;
      setTotal(info.total);
      const learnt = learnColumns(now.current.columns, info.columns);
      restoreCarriedLook(now.current.table, learnt);
      setColumns(learnt);
      if (now.current.file.status === "loading") later(1000, () => void learn(false));
      if (thenFetch) later(100, () => void fetchPage());
    },
    [fetchPage, later, setColumns],
  );

  // Creation: an empty grid, the two core events and window resizes.
  useEffect(() => {
    closed.current = false;
    buildGrid(null);
    const stops: (() => void)[] = [];
    const follow = (event: string, handler: () => void) => {
      listen(event, handler)
        .then((stop) => (closed.current ? stop() : stops.push(stop)))
        .catch(() => {});
    };
    follow("emit-first", () => void fetchPage());
    follow("emit-finish", () => setExportNotice(false));
    const onResize = () => grid.current?.render();
    window.addEventListener("resize", onResize);
    const pending = timers.current;
    return () => {
      closed.current = true;
      for (const t of pending) clearTimeout(t);
      pending.clear();
      stops.forEach((stop) => stop());
      window.removeEventListener("resize", onResize);
      grid.current?.destroy();
      grid.current = null;
    };
  }, [buildGrid, fetchPage]);

  // On creation and whenever the sheet's entry is replaced (it has finished loading, say).
  useEffect(() => {
    void learn(true);
  }, [file, learn]);

  useEffect(() => {
    void fetchPage();
  }, [refreshMark, pageSize, offset, fetchPage]);

  // A change of the column list shows at once in the headers and widths.
  useEffect(() => {
    const hot = grid.current;
    if (!hot) return;
    const manual = hot.getPlugin("manualColumnResize");
    const count = hot.countCols();
    shownColumns(columns).forEach((c, i) => {
      if (i < count) manual.setManualSize(i, c.width);
    });
    hot.render();
  }, [columns]);

  const commit = async () => {
    const state = rows.current;
    if (!hasChanges(state)) return;
    setBusy(true);
    try {
      await invoke("invoke_update", { table: now.current.table, list: commitList(state) });
      state.done.length = 0;
      state.undone.length = 0;
      await fetchPage();
      grid.current?.undoRedo?.clear();
    } catch (e) {
      console.error(e);
    } finally {
      if (!closed.current) setBusy(false);
    }
  };

  const gridRows = grid.current ? grid.current.countRows() : 1;
  const changes = hasChanges(rows.current);

  return (
    <div className="sheet-view" data-testid="sheet-view" data-table={table}>
      <div className="sheet-toolbar d-flex align-items-center px-2" style={{ height: 48 }}>
        <div className="d-flex align-items-center gap-1">
          <HoverTip id="tooltip-pagination-start" text="最初のデータまで移動する">
            <Button size="sm" variant="light" id="pagination-start" onClick={() => setOffset(0)}>
              <Icon name="angles-left" />
            </Button>
          </HoverTip>
          <HoverTip id="tooltip-pagination-prev" text="前のページを表示する">
            <span>
              <Button
                size="sm"
                variant="light"
                id="pagination-prev"
                disabled={prevDisabled(offset)}
                onClick={() => setOffset((o) => prevOffset(o, pageSize))}
              >
                <Icon name="angle-left" />
              </Button>
            </span>
          </HoverTip>
          <Dropdown onToggle={setPageMenuOpen}>
            <HoverTip id="tooltip-pagination-count" text="表示件数を変更する" hidden={pageMenuOpen}>
              <Dropdown.Toggle id="limit-dropdown" variant="secondary" size="sm">
                {pageSizeLabel(pageSize)}
              </Dropdown.Toggle>
            </HoverTip>
            <Dropdown.Menu>
              {PAGE_SIZES.map((s) => (
                <Dropdown.Item
                  key={s.value}
                  active={s.value === pageSize}
                  onClick={() => {
                    setOffset(0);
                    setPageSize(s.value);
                  }}
                >
                  {s.label}
                </Dropdown.Item>
              ))}
            </Dropdown.Menu>
          </Dropdown>
          <HoverTip id="tooltip-pagination-next" text="次のページを表示する">
            <span>
              <Button
                size="sm"
                variant="light"
                id="pagination-next"
                disabled={nextDisabled(offset, pageSize, total)}
                onClick={() => setOffset((o) => nextOffset(o, pageSize, total))}
              >
                <Icon name="angle-right" />
              </Button>
            </span>
          </HoverTip>
          <HoverTip id="tooltip-pagination-end" text="最後のデータまで移動する">
            <Button size="sm" variant="light" id="pagination-end" onClick={() => setOffset(lastOffset(pageSize, total))}>
              <Icon name="angles-right" />
            </Button>
          </HoverTip>
          <HoverTip id="tooltip-sql-select" text="再度データを取得する">
            <Button size="sm" variant="light" id="sql-select" onClick={() => setRefreshMark(Date.now())}>
              <Icon name="arrows-rotate" />
            </Button>
          </HoverTip>
          <HoverTip id="tooltip-sql-update" text="修正を SQLite に反映する">
            <span>
              <Button
                size="sm"
                variant={changes ? "warning" : "light"}
                id="sql-update"
                disabled={!changes}
                onClick={() => void commit()}
              >
                <Icon name="arrow-up" />
              </Button>
            </span>
          </HoverTip>
        </div>
        <div className="sheet-toolbar-end d-flex align-items-center justify-content-end gap-2 ms-auto" style={{ width: 500 }}>
          <HoverTip id="tooltip-csv-options" text="高度な機能を使用する">
            <Button size="sm" variant="light" id="csv-options" onClick={() => (onOpenSettings ?? sheetDialogs.openSettings)()}>
              <Icon name="bars" />
            </Button>
          </HoverTip>
          <HoverTip id="tooltip-sql-exec" text="任意のSQLを実行">
            <Button size="sm" variant="light" id="sql-exec" onClick={() => void openSqlConsole()}>
              <Icon name="database" />
            </Button>
          </HoverTip>
          <span className="sheet-range small" data-testid="range-text">
            {rangeText(offset, pageSize, total, gridRows)}
          </span>
          <span className="sheet-total small" data-testid="total-text">
            {totalText(total)}
          </span>
          <HoverTip id="tooltip-file-export" text="CSVファイルをエクスポート" placement="bottom-end">
            <Button size="sm" variant="light" id="file-export" onClick={() => (onOpenExport ?? sheetDialogs.openExport)()}>
              <Icon name="file-export" />
            </Button>
          </HoverTip>
        </div>
      </div>
      {/* The grid is light in both modes; the buttons in its headers would take the dark mode's
          light grey text. */}
      <div ref={area} className="sheet-grid" data-bs-theme="light" style={{ width: "100vw", height: "calc(100vh - 100px)" }} />
      <ToastContainer position="bottom-end" className="p-2 pb-3 page-notices">
        <Toast show={exportNotice} onClose={() => setExportNotice(false)}>
          <Toast.Header>
            <strong className="me-auto">処理中...</strong>
          </Toast.Header>
          <Toast.Body>
            <span className="spinner me-2" />
            エクスポート中です...
          </Toast.Body>
        </Toast>
      </ToastContainer>
      {sheetDialogs.dialogs}
      {busy && <LoadingOverlay />}
    </div>
  );
}
