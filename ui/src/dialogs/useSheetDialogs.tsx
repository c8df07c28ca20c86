// The three dialogs of a sheet view, their open flags and what applying them does to the view.
// The view renders `dialogs` once and calls the open functions from its toolbar and headers.
import { useState, type ReactNode } from "react";
import type { SheetEntry } from "../logic/sheets";
import type { ColumnSetting } from "../sheet/column_settings";
import { ExportDialog } from "./ExportDialog";
import { startExport } from "./export_settings";
import { SheetSettingsDialog, type FirstRowSource } from "./SheetSettingsDialog";
import { applySheetSettings } from "./sheet_settings";
import { SortFilterDialog } from "./SortFilterDialog";
import { applySortFilter } from "./sort_filter";

export type DialogHost = {
  file: SheetEntry;
  setFiles: (update: (files: SheetEntry[]) => SheetEntry[]) => void;
  columns: ColumnSetting[];
  // Replaces the view's column list (and with it the cache entry of its table).
  setColumns: (columns: ColumnSetting[]) => void;
  // The grid on screen, if any.
  grid: () => FirstRowSource | null | undefined;
  pageSize: number;
  offset: number;
  // Sets the refresh mark, which fetches.
  refresh: () => void;
  // The export was taken by the core: show the notice until `emit-finish`.
  onExportStarted: () => void;
};

export type SheetDialogs = {
  openSortFilter: (origin: string) => void;
  openExport: () => void;
  openSettings: () => void;
  dialogs: ReactNode;
};

const nextFrame = (fn: () => void) => {
  if (typeof requestAnimationFrame === "function") requestAnimationFrame(() => fn());
  else setTimeout(fn, 0);
};

export function useSheetDialogs(host: DialogHost): SheetDialogs {
  const [sortFor, setSortFor] = useState<string | null>(null);
  // The column chosen last stays the dialog's column while it is hidden, as the view keeps it.
  const [lastSortColumn, setLastSortColumn] = useState<string | null>(null);
  const [showExport, setShowExport] = useState(false);
  const [showSettings, setShowSettings] = useState(false);

  const column = host.columns.find((c) => c.origin === (sortFor ?? lastSortColumn));

  const dialogs = (
    <>
      <SortFilterDialog
        isShow={sortFor !== null}
        column={column}
        onClose={() => setSortFor(null)}
        onApply={(order, type, conditions) => {
          if (!column) return;
          host.setColumns(applySortFilter(host.columns, column.origin, order, type, conditions));
          nextFrame(host.refresh);
        }}
      />
      <ExportDialog
        isShow={showExport}
        onClose={() => setShowExport(false)}
        onExport={(settings) => {
          const source = {
            table: host.file.table,
            columns: host.columns,
            pageSize: host.pageSize,
            offset: host.offset,
          };
          void startExport(source, settings).then((started) => {
            if (started) host.onExportStarted();
          });
        }}
      />
      <SheetSettingsDialog
        handsontable={showSettings ? host.grid() : null}
        isShow={showSettings}
        file={host.file}
        columns={host.columns}
        onClose={() => setShowSettings(false)}
        onApply={(result) =>
          void applySheetSettings(result, {
            file: host.file,
            setColumns: host.setColumns,
            setFiles: host.setFiles,
            refresh: () => nextFrame(host.refresh),
          })
        }
      />
    </>
  );

  return {
    openSortFilter: (origin) => {
      setLastSortColumn(origin);
      setSortFor(origin);
    },
    openExport: () => setShowExport(true),
    openSettings: () => setShowSettings(true),
    dialogs,
  };
}
