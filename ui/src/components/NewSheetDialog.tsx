import { useState } from "react";
import { Col, Form, Row } from "react-bootstrap";
import { Icon } from "./Icon";
import { dialogNumber } from "../logic/stats";
import { DialogFrame } from "./DialogFrame";
import { DialogFooter } from "./DialogFooter";

const COLUMNS = 5;
const ROWS = 100;

export type NewSheetDialogProps = {
  show: boolean;
  onHide: () => void;
  onCreateSheet: (columns: number, rows: number) => void;
};

export function NewSheetDialog({ show, onHide, onCreateSheet }: NewSheetDialogProps) {
  const [columns, setColumns] = useState(COLUMNS);
  const [rows, setRows] = useState(ROWS);

  const hide = () => {
    setColumns(COLUMNS);
    setRows(ROWS);
    onHide();
  };

  return (
    <DialogFrame
      show={show}
      onHide={hide}
      icon="table"
      title="新しいシートを作成"
      footer={
        <DialogFooter
          onClose={hide}
          onConfirm={() => onCreateSheet(columns, rows)}
          confirmIcon="plus"
          confirmLabel="作成"
          confirmDisabled={columns < 1 || rows < 1}
        />
      }
    >
      <Row>
        <Col>
          <Form.Group controlId="new-sheet-columns">
            <Form.Label>カラム数</Form.Label>
            <Form.Control
              type="number"
              min={1}
              max={50}
              value={columns}
              onChange={(e) => setColumns(dialogNumber(e.target.value))}
            />
            <Form.Text>1〜50の範囲で指定してください</Form.Text>
          </Form.Group>
        </Col>
        <Col>
          <Form.Group controlId="new-sheet-rows">
            <Form.Label>レコード数</Form.Label>
            <Form.Control
              type="number"
              min={1}
              max={10000}
              value={rows}
              onChange={(e) => setRows(dialogNumber(e.target.value))}
            />
            <Form.Text>1〜10,000の範囲で指定してください</Form.Text>
          </Form.Group>
        </Col>
      </Row>
      <div className="text-info mt-3">
        <Icon name="table" className="me-2" />
        {columns}列 × {rows}行の空のシートが作成されます
      </div>
    </DialogFrame>
  );
}
