import { documentDir, invoke, saveDialog } from "../bridge";
import { csvFileName, type SheetEntry } from "../logic/sheets";

// Control+S: the whole sheet, every data column, as UTF-8 with a byte-order mark, every field
// quoted, CR LF line ends. Each failed step ends it with a line on the console only.
export async function quickSave(entry: SheetEntry | undefined): Promise<void> {
  if (!entry) return;
  let columns: string[];
  try {
    columns = (await invoke<{ columns: string[] }>("invoke_info", { table: entry.table })).columns;
  } catch (e) {
    console.error("カラム情報取得エラー:", e);
    return;
  }
  let folder: string;
  try {
    folder = await documentDir();
  } catch (e) {
    console.error("ディレクトリ取得エラー:", e);
    return;
  }
  let path: string | null;
  try {
    path = await saveDialog({
      defaultPath: folder + "/" + csvFileName(entry.name),
      filters: [{ name: "CSVファイル", extensions: ["csv"] }],
    });
  } catch (e) {
    console.error("ファイルダイアログエラー:", e);
    return;
  }
  if (path === null || path === undefined) return;
  try {
    await invoke("invoke_export", {
      filename: path,
      table: entry.table,
      columns,
      limit: 1000,
      offset: 0,
      encoding: "UTF-8",
      // Four characters; the core turns this text into CR LF.
      lineEnding: "\\r\\n",
      quoteAll: true,
      bom: true,
      all: true,
    });
    console.log("CSV保存完了:", path);
  } catch (e) {
    console.error("CSV保存エラー:", e);
  }
}
