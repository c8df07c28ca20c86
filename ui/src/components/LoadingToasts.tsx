import { useState } from "react";
import { Toast, ToastContainer } from "react-bootstrap";
import type { SheetEntry } from "../logic/sheets";

// A worker's failure as the page shows it.
export type WorkerNotice = { key: number; header: string; name: string; message: string };

export type LoadingToastsProps = {
  files: SheetEntry[];
  notices?: WorkerNotice[];
  onCloseNotice?: (key: number) => void;
};

// One notice per sheet still loading, until the user closes it, and the workers' failures.
export function LoadingToasts({ files, notices = [], onCloseNotice }: LoadingToastsProps) {
  const [closed, setClosed] = useState<string[]>([]);
  const loading = files.filter((f) => f.status === "loading" && !closed.includes(f.table));
  return (
    <ToastContainer position="bottom-end" containerPosition="fixed" className="p-2 pb-3 page-notices">
      {loading.map((f) => (
        <Toast key={f.table} onClose={() => setClosed((list) => [...list, f.table])}>
          <Toast.Header>
            <strong className="me-auto">読み込み中...</strong>
          </Toast.Header>
          <Toast.Body>
            <span className="spinner me-2" />
            {f.name}
          </Toast.Body>
        </Toast>
      ))}
      {notices.map((n) => (
        // A light notice in either theme, with its close button drawn for a light ground.
        <Toast key={`error-${n.key}`} onClose={() => onCloseNotice?.(n.key)} bg="light" data-bs-theme="light">
          <Toast.Header>
            <strong className="me-auto text-danger">{n.header}</strong>
          </Toast.Header>
          <Toast.Body>
            <div className="fw-bold">{n.name}</div>
            <div>{n.message}</div>
          </Toast.Body>
        </Toast>
      ))}
    </ToastContainer>
  );
}
