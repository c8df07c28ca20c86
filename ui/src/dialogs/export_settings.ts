// The export dialog's choices and the export they start.
import { documentDir, invoke, saveDialog, type Args } from "../bridge";
import type { ColumnSetting } from "../sheet/column_settings";
import { buildFilters, buildOrder } from "../sheet/select_args";

export type ExportEncoding = "UTF-8" | "Shift-JIS" | "EUC-JP";

export type ExportSettings = {
  encoding: ExportEncoding;
  bom: boolean;
  quoteAll: boolean;
  escapeNewline: boolean;
  // The escape text of the line end: backslash-r-backslash-n, backslash-n or backslash-r.
  lineEnding: string;
  all: boolean;
};

export const DEFAULT_EXPORT_SETTINGS: ExportSettings = {
  encoding: "UTF-8",
  bom: true,
  quoteAll: true,
  escapeNewline: false,
  lineEnding: "\\r\\n",
  all: true,
};

export const ENCODINGS: { label: string; value: ExportEncoding }[] = [
  { label: "UTF-8 (推奨)", value: "UTF-8" },
  { label: "Shift_JIS", value: "Shift-JIS" },
  { label: "EUC-JP", value: "EUC-JP" },
];

export const LINE_ENDINGS: { label: string; value: string }[] = [
  { label: "CRLF (\\r\\n) - Windows", value: "\\r\\n" },
  { label: "LF (\\n) - Unix/Linux", value: "\\n" },
  { label: "CR (\\r) - Mac Classic", value: "\\r" },
];

// What the dialog hands over: a byte-order mark only for UTF-8. The switch keeps its own
// position, so going back to UTF-8 shows it as it was.
export function exportResult(settings: ExportSettings): ExportSettings {
  return { ...settings, bom: settings.encoding === "UTF-8" ? settings.bom : false };
}

// The part of the view an export reads.
export type ExportSource = {
  table: string;
  columns: readonly ColumnSetting[];
  pageSize: number; // 0: all rows
  offset: number;
};

// The arguments of `invoke_export`. Without "全件出力" the file is the page on screen, so the
// view's sort and conditions go along with its page.
export function exportArgs(filename: string, source: ExportSource, settings: ExportSettings): Args {
  const args: Args = {
    filename,
    table: source.table,
    columns: source.columns.filter((c) => c.enable).map((c) => c.origin),
    limit: source.pageSize,
    offset: source.offset,
    encoding: settings.encoding,
    lineEnding: settings.lineEnding,
    quoteAll: settings.quoteAll,
    bom: settings.bom,
    all: settings.all,
    escapeNewline: settings.escapeNewline,
  };
  if (!settings.all) {
    args.order = buildOrder(source.columns);
    args.filters = buildFilters(source.columns);
  }
  return args;
}

// Asks for the target file and starts the export. Resolves true once the core has taken the
// export (the view then shows its notice until `emit-finish`); false when the user cancelled or
// a step failed, which ends the export silently.
export async function startExport(source: ExportSource, settings: ExportSettings): Promise<boolean> {
  try {
    const folder = await documentDir();
    const path = await saveDialog({
      defaultPath: folder,
      filters: [{ name: "CSVファイル", extensions: ["csv"] }],
    });
    if (path === null || path === undefined) return false;
    await invoke("invoke_export", exportArgs(path, source, settings));
    return true;
  } catch (e) {
    console.error("エクスポートエラー:", e);
    return false;
  }
}
