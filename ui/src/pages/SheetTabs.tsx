import type { SheetEntry } from "../logic/sheets";
import type { SetFiles, Theme } from "./useStartScreen";

export type SheetTabsProps = {
  theme: Theme;
  files: SheetEntry[];
  setFiles: SetFiles;
  active: string | null;
  setActive: (table: string | null) => void;
};

export function SheetTabs({ theme, files, active }: SheetTabsProps) {
  return (
    <div data-bs-theme={theme}>
      <div className="sheet-tab-content-area">{active}</div>
      <div className="sheet-tab-nav-wrapper">
        {files.map((f) => (
          <span key={f.table} className="me-2">
            {f.name}
          </span>
        ))}
      </div>
    </div>
  );
}
