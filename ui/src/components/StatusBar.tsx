import { useEffect, useMemo, useState } from "react";
import { Form } from "react-bootstrap";
import { listen } from "../bridge";
import { switchStorage } from "../actions/storage_mode";
import { selectionStats } from "../logic/stats";
import type { SheetEntry } from "../logic/sheets";
import type { SetStatus, SheetStatus } from "../logic/sheet_status";
import type { SetFiles } from "../pages/useStartScreen";
import { LoadingOverlay } from "./LoadingOverlay";
import { ModeSwitchDialog, modeLook } from "./ModeSwitchDialog";

export type StatusBarProps = {
  status: SheetStatus;
  setStatus: SetStatus;
  files: SheetEntry[];
  setFiles?: SetFiles;
};

export function StatusBar({ status, setStatus, files }: StatusBarProps) {
  const [showDialog, setShowDialog] = useState(false);
  const [busy, setBusy] = useState(false);
  const stats = useMemo(() => selectionStats(status.selected), [status]);
  const anyLoading = files.some((f) => f.status === "loading");

  useEffect(() => {
    let stop: (() => void) | undefined;
    let gone = false;
    listen("emit-mode-switch", () => setBusy(false))
      .then((unlisten) => {
        if (gone) unlisten();
        else stop = unlisten;
      })
      .catch(() => setBusy(false));
    return () => {
      gone = true;
      stop?.();
    };
  }, []);

  const apply = (toFileBase: boolean) => {
    setShowDialog(false);
    setBusy(true);
    switchStorage(toFileBase)
      .then((moved) => {
        if (moved) setStatus((s) => ({ ...s, isInFileBase: toFileBase }));
      })
      .finally(() => setBusy(false));
  };

  return (
    <>
      <div className="status-bar d-flex justify-content-between align-items-center">
        <Form.Check
          type="switch"
          id="custom-toggle-switch"
          label={modeLook(status.isInFileBase).name}
          checked={status.isInFileBase}
          disabled={anyLoading}
          onChange={() => setShowDialog(true)}
        />
        <div className="d-flex align-items-center" data-testid="selection-stats">
          {stats.average !== null && <span className="me-2">平均: {stats.average}</span>}
          {stats.count > 0 && <span className="me-2">個数: {stats.count}</span>}
          {stats.sum !== null && <span className="me-2">合計: {stats.sum}</span>}
        </div>
      </div>
      <ModeSwitchDialog
        isShow={showDialog}
        isInFileBase={status.isInFileBase}
        onClose={() => setShowDialog(false)}
        onApply={apply}
      />
      {busy && <LoadingOverlay />}
    </>
  );
}
