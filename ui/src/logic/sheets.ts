// Rules about the list of open sheets: names, labels and which sheet is shown.

export type SheetEntry = {
  table: string;
  name: string;
  status: "loading" | "loaded";
};

// A sheet's name from the path it was opened by: the last component that is not empty, so a
// folder given as "名前/" is still named. Either slash separates. A path of separators only is
// its own name.
export function baseName(path: string): string {
  const parts = path.split(/[\\/]/).filter((part) => part !== "");
  return parts.length > 0 ? parts[parts.length - 1] : path;
}

// The active sheet after a change of the list: kept while it is still listed, else the first
// sheet, else none.
export function activeAfter(files: readonly SheetEntry[], active: string | null): string | null {
  if (files.length === 0) return null;
  if (active !== null && files.some((f) => f.table === active)) return active;
  return files[0].table;
}

const LABEL_LIMIT = 16;

// A tab's label: long names keep their start and their extension around "...". Lengths are
// counted in UTF-16 code units.
export function tabLabel(name: string): string {
  if (name.length <= LABEL_LIMIT) return name;
  const dot = name.lastIndexOf(".");
  const extension = dot >= 0 ? name.slice(dot) : "";
  const stem = dot >= 0 ? name.slice(0, dot) : name;
  const keep = LABEL_LIMIT - extension.length - 3;
  return (keep > 0 ? stem.slice(0, keep) : "") + "..." + extension;
}

export function blankSheetName(columns: number, rows: number): string {
  return `新しいシート (${columns}列×${rows}行)`;
}

// The quick save's proposed file name; the ending is compared case included.
export function csvFileName(name: string): string {
  return name.endsWith(".csv") ? name : name + ".csv";
}

export function markLoaded(files: readonly SheetEntry[], table: string): SheetEntry[] {
  if (!files.some((f) => f.table === table && f.status !== "loaded")) return files as SheetEntry[];
  return files.map((f) => (f.table === table ? { ...f, status: "loaded" } : f));
}

// The active sheet after the list went from `prev` to `next`. A sheet whose table got a new
// name stays where it was in the list, so an active sheet found at the same place under a name
// the old list did not have is the same sheet, renamed.
export function activeAfterChange(
  prev: readonly SheetEntry[],
  next: readonly SheetEntry[],
  active: string | null,
): string | null {
  if (active !== null && !next.some((f) => f.table === active) && prev.length === next.length) {
    const at = prev.findIndex((f) => f.table === active);
    const moved = at >= 0 ? next[at] : undefined;
    if (moved && !prev.some((f) => f.table === moved.table)) return moved.table;
  }
  return activeAfter(next, active);
}
