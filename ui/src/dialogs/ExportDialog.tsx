import { useState } from "react";
import { Card, Col, Form, Modal, Row } from "react-bootstrap";
import { CardTitle } from "../components/CardTitle";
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
    <Modal scrollable show={isShow} onHide={onClose} size="lg" centered backdrop="static" className="export-dialog">
      <Modal.Header closeButton>
        <Modal.Title>
          <Icon name="file-export" className="me-2" />
          CSVエクスポート設定
        </Modal.Title>
      </Modal.Header>
      <Modal.Body>
        <Row className="g-3">
          <Col md={6}>
            <Card className="h-100">
              <CardTitle icon="globe" title="文字エンコーディング" />
              <Card.Body>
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
                    <div className="d-flex justify-content-between align-items-center">
                      <div>
                        <Form.Label htmlFor="bom-switch" className="mb-0">
                          BOM付与
                        </Form.Label>
                        <div className="form-text mt-0">バイトオーダーマークを付与</div>
                      </div>
                      <Form.Check
                        type="switch"
                        id="bom-switch"
                        checked={settings.bom}
                        onChange={(e) => set({ bom: e.target.checked })}
                      />
                    </div>
                  </>
                )}
              </Card.Body>
            </Card>
          </Col>
          <Col md={6}>
            <Card className="h-100">
              <CardTitle icon="code" title="フォーマット設定" />
              <Card.Body>
                <Form.Group controlId="export-line-ending">
                  <Form.Label>改行コード</Form.Label>
                  <Form.Select value={settings.lineEnding} onChange={(e) => set({ lineEnding: e.target.value })}>
                    <SelectOptions items={LINE_ENDINGS} />
                  </Form.Select>
                </Form.Group>
                <hr />
                <div className="d-flex justify-content-between align-items-center mb-3">
                  <div>
                    <Form.Label htmlFor="quote-switch" className="mb-0">
                      <Icon name="quote-right" className="me-2" />
                      クオート囲み
                    </Form.Label>
                    <div className="form-text mt-0">すべての値をダブルクオートで囲む</div>
                  </div>
                  <Form.Check
                    type="switch"
                    id="quote-switch"
                    checked={settings.quoteAll}
                    onChange={(e) => set({ quoteAll: e.target.checked })}
                  />
                </div>
                <div className="d-flex justify-content-between align-items-center">
                  <div>
                    <Form.Label htmlFor="escape-switch" className="mb-0">
                      <Icon name="arrows-up-down" className="me-2" />
                      改行エスケープ
                    </Form.Label>
                    <div className="form-text mt-0">セル内改行を\nでエスケープ</div>
                  </div>
                  <Form.Check
                    type="switch"
                    id="escape-switch"
                    checked={settings.escapeNewline}
                    onChange={(e) => set({ escapeNewline: e.target.checked })}
                  />
                </div>
              </Card.Body>
            </Card>
          </Col>
          <Col xs={12}>
            <Card>
              <CardTitle icon="download" title="出力オプション" />
              <Card.Body className="d-flex justify-content-between align-items-center">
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
              </Card.Body>
            </Card>
          </Col>
        </Row>
      </Modal.Body>
      <DialogFooter
        onClose={onClose}
        onConfirm={() => onExport(exportResult(settings))}
        confirmIcon="download"
        confirmLabel="エクスポート"
        confirmVariant="success"
      />
    </Modal>
  );
}
