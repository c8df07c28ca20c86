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

export type Theme = "dark" | "light";
export type FilesUpdate = SheetEntry[] | ((current: SheetEntry[]) => SheetEntry[]);
export type SetFiles = (update: FilesUpdate) => void;

type Sheets = { files: SheetEntry[]; active: string | null };

const DARK_QUERY = "(prefers-color-scheme: dark)";

// The main window's state and start-up: the sheet list with its active sheet, the theme, the
// busy flag and the open step. Start-up runs once per page.
export function useStartScreen() {
  // List and active sheet change together so that every change sees the current pair.
  const [sheets, setSheets] = useState<Sheets>({ files: [], active: null });
  const [theme, setTheme] = useState<Theme>("light");
  const [busy, setBusy] = useState(true);
  const started = useRef(false);

  const setFiles: SetFiles = useCallback((update) => {
    setSheets((s) => {
      const files = typeof update === "function" ? update(s.files) : update;
      return { files, active: activeAfterChange(s.files, files, s.active) };
    });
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

    installWindowFilters(window);
    setBusy(false);
    // The listeners stay for the life of the page.
  }, [openPath, setFiles]);

  return {
    files: sheets.files,
    active: sheets.active,
    setFiles,
    setActive,
    theme,
    busy,
    openWithDialog,
  };
}
