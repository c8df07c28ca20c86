import { useCallback, useEffect, useRef, useState } from "react";
import { Button, Dropdown, Nav } from "react-bootstrap";
import { invoke } from "../bridge";
import { quickSave } from "../actions/quick_save";
import { rememberFileBase, rememberedFileBase } from "../actions/storage_mode";
import { HoverTip } from "../components/HoverTip";
import { Icon } from "../components/Icon";
import { LoadingToasts, type WorkerNotice } from "../components/LoadingToasts";
import { NewSheetDialog } from "../components/NewSheetDialog";
import { SheetView } from "../components/SheetView";
import { StatusBar } from "../components/StatusBar";
import { blankSheetName, tabLabel, type SheetEntry } from "../logic/sheets";
import type { SetStatus, SheetStatus } from "../logic/sheet_status";
import type { SetFiles, Theme } from "./useStartScreen";

export type SheetTabsProps = {
  theme: Theme;
  files: SheetEntry[];
  setFiles: SetFiles;
  active: string | null;
  setActive: (table: string | null) => void;
  notices: WorkerNotice[];
  closeNotice: (key: number) => void;
};

export function SheetTabs({
  theme,
  files,
  setFiles,
  active,
  setActive,
  notices,
  closeNotice,
}: SheetTabsProps) {
  const [status, setStatusState] = useState<SheetStatus>(() => ({
    isInFileBase: rememberedFileBase(),
    selected: [],
  }));
  const setStatus: SetStatus = useCallback((update) => setStatusState(update), []);
  useEffect(() => rememberFileBase(status.isInFileBase), [status.isInFileBase]);

  const [showNew, setShowNew] = useState(false);
  const [switcherOpen, setSwitcherOpen] = useState(false);
  const nav = useRef<HTMLDivElement>(null);

  // The key and event listeners live as long as the strip and read the list as it is now.
  const current = useRef({ files, active });
  current.current = { files, active };

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!e.ctrlKey || e.code !== "KeyS") return;
      e.preventDefault();
      const { files, active } = current.current;
      void quickSave(files.find((f) => f.table === active));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  useEffect(() => {
    const el = nav.current;
    if (!el) return;
    const onWheel = (e: WheelEvent) => {
      e.preventDefault();
      el.scrollLeft += e.deltaY * 2;
    };
    el.addEventListener("wheel", onWheel, { passive: false });
    return () => el.removeEventListener("wheel", onWheel);
  }, []);

  const closeSheet = (table: string) => {
    invoke("invoke_remove", { table })
      .then(() => setFiles((list) => list.filter((f) => f.table !== table)))
      .catch(() => {});
  };

  const createSheet = (columns: number, rows: number) => {
    invoke<string>("invoke_create_sheet", { column: columns, record: rows })
      .then((table) =>
        setFiles((list) => [...list, { table, name: blankSheetName(columns, rows), status: "loaded" }]),
      )
      .catch((e) => console.error("新しいシート作成エラー:", e));
  };

  const activeEntry = files.find((f) => f.table === active);

  return (
    <div data-bs-theme={theme}>
      <div className="sheet-tab-content-area">
        {activeEntry && (
          <SheetView
            key={activeEntry.table}
            file={activeEntry}
            setFiles={setFiles}
            status={status}
            setStatus={setStatus}
          />
        )}
      </div>
      <div className="sheet-tab-nav-wrapper">
        <div className="sheet-tab-controls">
          <HoverTip placement="top" text="新しいシートを追加">
            <Button variant="link" size="sm" aria-label="新しいシートを追加" onClick={() => setShowNew(true)}>
              <Icon name="plus" />
            </Button>
          </HoverTip>
          <Dropdown drop="up" onToggle={setSwitcherOpen}>
            <HoverTip placement="top" text="シート切り替え" hidden={switcherOpen}>
              <Dropdown.Toggle variant="link" className="sheet-switcher-toggle" aria-label="シート切り替え">
                <Icon name="bars" />
              </Dropdown.Toggle>
            </HoverTip>
            {/* White in both modes, so its items keep the light mode's hover and active looks. */}
            <Dropdown.Menu className="sheet-switcher-menu" data-bs-theme="light">
              {files.map((f) => (
                <Dropdown.Item key={f.table} active={f.table === active} onClick={() => setActive(f.table)}>
                  {f.name}
                  {f.table === active && <Icon name="check" className="ms-2" />}
                </Dropdown.Item>
              ))}
            </Dropdown.Menu>
          </Dropdown>
        </div>
        <div className="sheet-tab-nav" ref={nav}>
          <Nav variant="tabs" activeKey={active ?? undefined}>
            {files.map((f) => (
              <Nav.Item key={f.table}>
                <HoverTip placement="top" text={f.name}>
                  <Nav.Link eventKey={f.table} onClick={() => setActive(f.table)} data-table={f.table}>
                    <span className="sheet-tab-name">
                      {f.status === "loading" && <span className="spinner" />}
                      <span className="sheet-tab-label">{tabLabel(f.name)}</span>
                      <span
                        className="sheet-tab-close"
                        role="button"
                        aria-label="close"
                        onClick={(e) => {
                          e.stopPropagation();
                          e.preventDefault();
                          closeSheet(f.table);
                        }}
                      >
                        <Icon name="xmark" />
                      </span>
                    </span>
                  </Nav.Link>
                </HoverTip>
              </Nav.Item>
            ))}
          </Nav>
        </div>
      </div>
      <StatusBar status={status} setStatus={setStatus} files={files} setFiles={setFiles} />
      <NewSheetDialog show={showNew} onHide={() => setShowNew(false)} onCreateSheet={createSheet} />
      <LoadingToasts
        files={files}
        notices={notices}
        onCloseNotice={closeNotice}
      />
    </div>
  );
}
