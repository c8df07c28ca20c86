import type { SheetEntry } from "../logic/sheets";
import type { SetStatus, SheetStatus } from "../logic/sheet_status";
import type { SetFiles } from "../pages/useStartScreen";

export type SheetViewProps = {
  file: SheetEntry;
  setFiles: SetFiles;
  status: SheetStatus;
  setStatus: SetStatus;
};

// Stands in for the grid view of one sheet until that view is built.
export function SheetView({ file }: SheetViewProps) {
  return (
    <div className="p-3 text-muted" data-testid="sheet-view" data-table={file.table}>
      {file.name}
      {file.status === "loading" && <span className="spinner ms-2" />}
    </div>
  );
}
