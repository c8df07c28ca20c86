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
        <NumberField
          id="new-sheet-columns"
          label="カラム数"
          max={50}
          hint="1〜50の範囲で指定してください"
          value={columns}
          onChange={setColumns}
        />
        <NumberField
          id="new-sheet-rows"
          label="レコード数"
          max={10000}
          hint="1〜10,000の範囲で指定してください"
          value={rows}
          onChange={setRows}
        />
      </Row>
      <div className="text-info mt-3">
        <Icon name="table" className="me-2" />
        {columns}列 × {rows}行の空のシートが作成されます
      </div>
    </DialogFrame>
  );
}

type NumberFieldProps = {
  id: string;
  label: string;
  max: number;
  hint: string;
  value: number;
  onChange: (value: number) => void;
};

// A count from 1 to `max`, as typed: the dialog reads what the field holds (dialogNumber).
function NumberField({ id, label, max, hint, value, onChange }: NumberFieldProps) {
  return (
    <Col>
      <Form.Group controlId={id}>
        <Form.Label>{label}</Form.Label>
        <Form.Control
          type="number"
          min={1}
          max={max}
          value={value}
          onChange={(e) => onChange(dialogNumber(e.target.value))}
        />
        <Form.Text>{hint}</Form.Text>
      </Form.Group>
    </Col>
  );
}
