import { useState } from "react";
import { Form, Row } from "react-bootstrap";
import { DialogCard } from "../components/DialogCard";
import { Icon } from "../components/Icon";
import { SelectOptions } from "../components/SelectOptions";
import {
  DEFAULT_EXPORT_SETTINGS,
  ENCODINGS,
  LINE_ENDINGS,
  exportResult,
  type ExportEncoding,
  type ExportSettings,
} from "./export_settings";
import { DialogFrame } from "../components/DialogFrame";
import { DialogFooter } from "../components/DialogFooter";

export type ExportDialogProps = {
  isShow: boolean;
  onClose: () => void;
  onExport: (settings: ExportSettings) => void;
};

// Options of a CSV export. The choices live as long as the dialog, which lives with its view.
export function ExportDialog({ isShow, onClose, onExport }: ExportDialogProps) {
  const [settings, setSettings] = useState<ExportSettings>(DEFAULT_EXPORT_SETTINGS);
  const set = (patch: Partial<ExportSettings>) => setSettings((s) => ({ ...s, ...patch }));

  return (
    <DialogFrame
      show={isShow}
      onHide={onClose}
      icon="file-export"
      title="CSVエクスポート設定"
      wide
      className="export-dialog"
      footer={
        <DialogFooter
          onClose={onClose}
          onConfirm={() => onExport(exportResult(settings))}
          confirmIcon="download"
          confirmLabel="エクスポート"
          confirmVariant="success"
        />
      }
    >
      <Row className="g-3">
        <DialogCard md={6} icon="globe" title="文字エンコーディング">
          <Form.Group controlId="export-encoding">
            <Form.Label>文字コード</Form.Label>
            <Form.Select
              value={settings.encoding}
              onChange={(e) => set({ encoding: e.target.value as ExportEncoding })}
            >
              <SelectOptions items={ENCODINGS} />
            </Form.Select>
          </Form.Group>
          {settings.encoding === "UTF-8" && (
            <>
              <hr />
              <SwitchRow
                id="bom-switch"
                label="BOM付与"
                help="バイトオーダーマークを付与"
                checked={settings.bom}
                onChange={(on) => set({ bom: on })}
              />
            </>
          )}
        </DialogCard>
        <DialogCard md={6} icon="code" title="フォーマット設定">
          <Form.Group controlId="export-line-ending">
            <Form.Label>改行コード</Form.Label>
            <Form.Select value={settings.lineEnding} onChange={(e) => set({ lineEnding: e.target.value })}>
              <SelectOptions items={LINE_ENDINGS} />
            </Form.Select>
          </Form.Group>
          <hr />
          <SwitchRow
            id="quote-switch"
            className="mb-3"
            icon="quote-right"
            label="クオート囲み"
            help="すべての値をダブルクオートで囲む"
            checked={settings.quoteAll}
            onChange={(on) => set({ quoteAll: on })}
          />
          <SwitchRow
            id="escape-switch"
            icon="arrows-up-down"
            label="改行エスケープ"
            help="セル内改行を\nでエスケープ"
            checked={settings.escapeNewline}
            onChange={(on) => set({ escapeNewline: on })}
          />
        </DialogCard>
        <DialogCard
          xs={12}
          fill={false}
          bodyClassName="d-flex justify-content-between align-items-center"
          icon="download"
          title="出力オプション"
        >
          <div>
            <Form.Label htmlFor="all-switch" className="mb-0">
              {settings.all ? (
                <Icon name="toggle-on" className="text-success me-2" />
              ) : (
                <Icon name="toggle-off" className="text-secondary me-2" />
              )}
              全件出力
            </Form.Label>
            <div className="form-text mt-0">
              {settings.all ? "すべてのデータを出力" : "現在表示中のデータのみ出力"}
            </div>
          </div>
          <Form.Check
            type="switch"
            id="all-switch"
            className="fs-4"
            checked={settings.all}
            onChange={(e) => set({ all: e.target.checked })}
          />
        </DialogCard>
      </Row>
    </DialogFrame>
  );
}

type SwitchRowProps = {
  id: string;
  icon?: string;
  label: string;
  help: string;
  checked: boolean;
  onChange: (on: boolean) => void;
  className?: string;
};

// One setting that is on or off: its label and what it does at the left, its switch at the right.
function SwitchRow({ id, icon, label, help, checked, onChange, className }: SwitchRowProps) {
  return (
    <div className={"d-flex justify-content-between align-items-center" + (className ? " " + className : "")}>
      <div>
        <Form.Label htmlFor={id} className="mb-0">
          {icon && <Icon name={icon} className="me-2" />}
          {label}
        </Form.Label>
        <div className="form-text mt-0">{help}</div>
      </div>
      <Form.Check type="switch" id={id} checked={checked} onChange={(e) => onChange(e.target.checked)} />
    </div>
  );
}
