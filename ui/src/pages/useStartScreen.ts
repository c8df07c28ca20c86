import { useCallback, useEffect, useRef, useState } from "react";
import {
  appVersion,
  FILE_DROP_EVENT,
  invoke,
  listen,
  openDialog,
  setWindowTitle,
} from "../bridge";
import { activeAfterChange, baseName, markLoaded, type SheetEntry } from "../logic/sheets";
import { installWindowFilters } from "../logic/keys";
import type { WorkerNotice } from "../components/LoadingToasts";

export type Theme = "dark" | "light";
export type FilesUpdate = SheetEntry[] | ((current: SheetEntry[]) => SheetEntry[]);
export type SetFiles = (update: FilesUpdate) => void;

// The failure of a worker as the core reports it.
type WorkerError = { kind?: string; table?: string; file?: string | null; message?: string };

const ERROR_HEADERS: Record<string, string> = {
  open: "読み込みエラー",
  create: "作成エラー",
  export: "エクスポートエラー",
};

// The workers' failure notices belong to the tab strip and go with it when the last sheet
// closes.
type Sheets = { files: SheetEntry[]; active: string | null; notices: WorkerNotice[] };

const DARK_QUERY = "(prefers-color-scheme: dark)";

// The main window's state and start-up: the sheet list with its active sheet, the workers'
// failure notices, the theme, the busy flag and the open step. Start-up runs once per page.
export function useStartScreen() {
  // List and active sheet change together so that every change sees the current pair.
  const [sheets, setSheets] = useState<Sheets>({ files: [], active: null, notices: [] });
  const [theme, setTheme] = useState<Theme>("light");
  const [busy, setBusy] = useState(true);
  const started = useRef(false);
  const currentFiles = useRef<SheetEntry[]>([]);
  currentFiles.current = sheets.files;
  const noticeSeq = useRef(0);

  const setFiles: SetFiles = useCallback((update) => {
    setSheets((s) => {
      const files = typeof update === "function" ? update(s.files) : update;
      return {
        files,
        active: activeAfterChange(s.files, files, s.active),
        notices: files.length === 0 ? [] : s.notices,
      };
    });
  }, []);

  const closeNotice = useCallback((key: number) => {
    setSheets((s) => ({ ...s, notices: s.notices.filter((n) => n.key !== key) }));
  }, []);

  const setActive = useCallback((table: string | null) => {
    setSheets((s) => ({ ...s, active: table }));
  }, []);

  const openPath = useCallback(
    (path: string) => {
      invoke<string>("invoke_open", { file: path })
        .then((table) => {
          setFiles((files) => [...files, { table, name: baseName(path), status: "loading" }]);
        })
        .catch(() => {});
    },
    [setFiles],
  );

  const openWithDialog = useCallback(() => {
    openDialog({
      multiple: true,
      filters: [
        { name: "CSVファイル", extensions: ["csv"] },
        { name: "すべてのファイル", extensions: ["*"] },
      ],
    })
      .then((chosen) => {
        if (chosen === null || chosen === undefined) return;
        for (const path of Array.isArray(chosen) ? chosen : [chosen]) openPath(path);
      })
      .catch((e) => console.error("ファイル選択エラー:", e));
  }, [openPath]);

  useEffect(() => {
    if (started.current) return;
    started.current = true;

    appVersion()
      .then((version) => setWindowTitle("main", "CSV Orvel v" + version))
      .catch(() => {});

    const query = window.matchMedia?.(DARK_QUERY);
    if (query) {
      setTheme(query.matches ? "dark" : "light");
      query.addEventListener?.("change", (e) => setTheme(e.matches ? "dark" : "light"));
    }

    listen<{ paths?: string[] }>(FILE_DROP_EVENT, (payload) => {
      for (const path of payload?.paths ?? []) openPath(path);
    }).catch(() => {});

    invoke<string[]>("invoke_init")
      .then((paths) => {
        for (const path of paths) openPath(path);
      })
      .catch(() => {});

    listen<string>("emit-open", (table) => setFiles((files) => markLoaded(files, table))).catch(
      () => {},
    );

    // Listened for from the start, like emit-open: a file that fails at once reports before
    // the tab strip could listen for it.
    listen<WorkerError>("emit-error", (p) => {
      const kind = p?.kind ?? "open";
      const table = p?.table ?? "";
      const header = ERROR_HEADERS[kind] ?? ERROR_HEADERS.open;
      const entry = currentFiles.current.find((f) => f.table === table);
      const name = entry?.name ?? (p?.file ? baseName(p.file) : table);
      const message = p?.message ?? "";
      console.error(header, name, message);
      const notice = { key: ++noticeSeq.current, header, name, message };
      // A worker that failed will never report its sheet ready; stop waiting for it.
      if (kind !== "export") setFiles((files) => markLoaded(files, table));
      setSheets((s) => ({ ...s, notices: [...s.notices, notice] }));
    }).catch(() => {});

    installWindowFilters(window);
    setBusy(false);
    // The listeners stay for the life of the page.
  }, [openPath, setFiles]);

  return {
    files: sheets.files,
    active: sheets.active,
    setFiles,
    setActive,
    notices: sheets.notices,
    closeNotice,
    theme,
    busy,
    openWithDialog,
  };
}
