import type { CellValue } from "./stats";

// Shared by the sheet view (writes `selected`) and the status bar (writes `isInFileBase`).
export type SheetStatus = {
  isInFileBase: boolean;
  selected: CellValue[];
};

export type SetStatus = (update: SheetStatus | ((current: SheetStatus) => SheetStatus)) => void;
