import { useState } from "react";
import { Button, Col, Form, Row } from "react-bootstrap";
import "./dialogs.css";
import { DialogCard } from "../components/DialogCard";
import { Icon } from "../components/Icon";
import type { SheetEntry } from "../logic/sheets";
import type { ColumnSetting } from "../sheet/column_settings";
import { headerRowNames, shownCountText, workingCopy, type SheetSettings } from "./sheet_settings";
import { DialogFrame } from "../components/DialogFrame";
import { DialogFooter } from "../components/DialogFooter";

// The one thing the dialog asks of the grid on screen.
export type FirstRowSource = { getDataAtRow(row: number): unknown[] };

export type SheetSettingsDialogProps = {
  handsontable: FirstRowSource | null | undefined;
  isShow: boolean;
  file: SheetEntry;
  columns: readonly ColumnSetting[];
  onClose: () => void;
  onApply: (result: SheetSettings) => void;
};

const selectable = { userSelect: "text", WebkitUserSelect: "text" } as const;

// Table name, display names and visibility of a sheet. Every opening starts from the view's
// current table name and column list; edits touch only the dialog's copy.
export function SheetSettingsDialog({ handsontable, isShow, file, columns, onClose, onApply }: SheetSettingsDialogProps) {
  const [table, setTable] = useState(file.table);
  const [working, setWorking] = useState(() => workingCopy(columns));
  const [opened, setOpened] = useState(false);
  if (isShow && !opened) {
    setOpened(true);
    setTable(file.table);
    setWorking(workingCopy(columns));
  } else if (!isShow && opened) {
    setOpened(false);
  }

  const change = (at: number, patch: Partial<ColumnSetting>) =>
    setWorking((list) => list.map((c, i) => (i === at ? { ...c, ...patch } : c)));

  const namesFromFirstRow = () => {
    if (!handsontable) return;
    const firstRow = handsontable.getDataAtRow(0) ?? [];
    const gridOrigins = columns.filter((c) => c.enable).map((c) => c.origin);
    setWorking((list) => headerRowNames(list, firstRow, gridOrigins));
  };

  return (
    <DialogFrame
      show={isShow}
      onHide={onClose}
      icon="gear"
      title="高度な設定"
      wide
      className="sheet-settings-dialog"
      footer={
        <DialogFooter
          onClose={onClose}
          onConfirm={() => onApply({ table, columns: working })}
          confirmIcon="check"
          confirmLabel="適用"
        />
      }
    >
      <Row className="g-3">
        <DialogCard lg={5} icon="database" title="テーブル設定">
          <Form.Group controlId="sheet-table-name">
            <Form.Label>テーブル名</Form.Label>
            <Form.Control value={table} onChange={(e) => setTable(e.target.value)} />
          </Form.Group>
          <hr />
          <Form.Label>
            <Icon name="wand-magic" className="me-2" />
            自動設定
          </Form.Label>
          <Button variant="outline-primary" className="w-100" onClick={namesFromFirstRow}>
            <Icon name="table-columns" className="me-2" />
            ヘッダー行をカラム名に設定
          </Button>
          <Form.Text>最初の行をカラム名として使用します</Form.Text>
        </DialogCard>
        <DialogCard
          lg={7}
          bodyClassName="p-0"
          icon="table-columns"
          title="カラム設定"
          aside={
            <>
              <span className="column-count small">{shownCountText(working)}</span>
            </>
          }
        >
          <Row className="g-0 border-bottom py-2 px-2 small fw-bold text-center text-nowrap">
            <Col xs={2}>表示</Col>
            <Col xs={4}>カラム (表示)</Col>
            <Col xs={2}>カラム (DB)</Col>
            <Col xs={2}>数値カラム</Col>
            <Col xs={2}>日付カラム</Col>
          </Row>
          <div className="column-list" style={{ maxHeight: 300, overflowY: "auto" }}>
            {working.map((c, i) => (
              <Row
                key={c.origin}
                className={`column-line g-0 align-items-center py-1 px-2 small ${i % 2 === 0 ? "bg-white" : "bg-light"}`}
              >
                <Col xs={2} className="text-center">
                  <Form.Check
                    type="checkbox"
                    aria-label={`${c.origin} を表示`}
                    checked={c.enable}
                    onChange={(e) => change(i, { enable: e.target.checked })}
                  />
                </Col>
                <Col xs={4} className="d-flex align-items-center">
                  {c.enable ? (
                    <Icon name="eye" className="text-success me-2" />
                  ) : (
                    <Icon name="eye-slash" className="text-secondary me-2" />
                  )}
                  <Form.Control
                    size="sm"
                    className="border-0 bg-transparent"
                    aria-label={`${c.origin} の表示名`}
                    value={c.name}
                    disabled={!c.enable}
                    onChange={(e) => change(i, { name: e.target.value })}
                  />
                </Col>
                <Col xs={2} className="text-center" style={selectable}>
                  {c.origin}
                </Col>
                <Col xs={2} className="text-center" style={selectable}>
                  {c.origin}_real
                </Col>
                <Col xs={2} className="text-center" style={selectable}>
                  {c.origin}_date
                </Col>
              </Row>
            ))}
          </div>
        </DialogCard>
      </Row>
    </DialogFrame>
  );
}
