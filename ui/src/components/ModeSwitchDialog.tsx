import { Alert, Badge, Card, Col, Modal, Row } from "react-bootstrap";
import { Icon } from "./Icon";
import { DialogFooter } from "./DialogFooter";

type ModeLook = {
  name: string;
  icon: string;
  iconColour: string;
  speed: string;
  speedColour: string;
  capacity: string;
  capacityColour: string;
};

export const FILE_BASE: ModeLook = {
  name: "ファイルベース",
  icon: "hard-drive",
  iconColour: "info",
  speed: "やや遅い（ディスクアクセス）",
  speedColour: "warning",
  capacity: "大容量（ストレージ容量まで）",
  capacityColour: "success",
};

export const IN_MEMORY: ModeLook = {
  name: "インメモリー",
  icon: "memory",
  iconColour: "success",
  speed: "高速（メモリアクセス）",
  speedColour: "success",
  capacity: "制限あり（メモリ容量まで）",
  capacityColour: "warning",
};

export const modeLook = (isInFileBase: boolean) => (isInFileBase ? FILE_BASE : IN_MEMORY);

export type ModeSwitchDialogProps = {
  isShow: boolean;
  isInFileBase: boolean;
  onClose: () => void;
  onApply: (toFileBase: boolean) => void;
};

function ModeCard({
  look,
  border,
  title,
  badgeIcon,
  badgeText,
}: {
  look: ModeLook;
  border: string;
  title: string;
  badgeIcon: string;
  badgeText: string;
}) {
  return (
    <Card border={border} className="h-100">
      <Card.Header className={`bg-${border} text-white d-flex justify-content-between align-items-center`}>
        <span>
          <Icon name={look.icon} className="me-2" />
          {title}
        </span>
        <Badge bg="light" text="dark">
          <Icon name={badgeIcon} className="me-1" />
          {badgeText}
        </Badge>
      </Card.Header>
      <Card.Body className="bg-white text-center">
        <Icon name={look.icon} className={`fa-3x text-${look.iconColour} mb-2`} />
        <h5 className="mb-3">{look.name}</h5>
        <div className="text-start small">
          <div className="fw-bold">
            <Icon name="gauge-high" className={`me-2 text-${look.speedColour}`} />
            処理速度
          </div>
          <div className="mb-2 ms-4">{look.speed}</div>
          <div className="fw-bold">
            <Icon name="database" className={`me-2 text-${look.capacityColour}`} />
            扱えるデータ量
          </div>
          <div className="ms-4">{look.capacity}</div>
        </div>
      </Card.Body>
    </Card>
  );
}

export function ModeSwitchDialog({ isShow, isInFileBase, onClose, onApply }: ModeSwitchDialogProps) {
  const current = modeLook(isInFileBase);
  const target = modeLook(!isInFileBase);
  return (
    <Modal scrollable show={isShow} onHide={onClose} size="lg" centered backdrop="static">
      <Modal.Header closeButton className="bg-light">
        <Modal.Title>
          <Icon name="right-left" className="me-2" />
          動作モード切り替え
        </Modal.Title>
      </Modal.Header>
      <Modal.Body style={{ background: "#f8f9fa" }}>
        <Row className="align-items-center mb-3">
          <Col md={5}>
            <ModeCard look={current} border="primary" title="現在のモード" badgeIcon="check" badgeText="使用中" />
          </Col>
          <Col md={2} className="text-center">
            <Icon name="arrow-right" className="fa-2x text-primary" />
            <div className="small text-muted">切り替え</div>
          </Col>
          <Col md={5}>
            <ModeCard look={target} border="success" title="切り替え先" badgeIcon="rocket" badgeText="新しく" />
          </Col>
        </Row>
        <Card className="mb-3">
          <Card.Header>📋 推奨用途</Card.Header>
          <Card.Body>
            <Row>
              <Col>
                <Badge bg="info" className="mb-2">
                  <Icon name="memory" className="me-1" />
                  インメモリー
                </Badge>
                <ul className="small mb-0">
                  <li>小〜中規模のCSVファイル</li>
                  <li>頻繁なデータ操作・分析</li>
                  <li>リアルタイム性が重要</li>
                </ul>
              </Col>
              <Col>
                <Badge bg="info" className="mb-2">
                  <Icon name="hard-drive" className="me-1" />
                  ファイルベース
                </Badge>
                <ul className="small mb-0">
                  <li>大容量のCSVファイル</li>
                  <li>メモリ使用量を抑制</li>
                  <li>安定性を重視</li>
                </ul>
              </Col>
            </Row>
          </Card.Body>
        </Card>
        <Alert variant="warning" className="mb-0">
          <Icon name="triangle-exclamation" className="me-2" />
          <strong>重要:</strong>
          {" モード切り替えには時間がかかる場合があります。 大容量データの場合は特に処理時間が長くなる可能性があります。"}
        </Alert>
      </Modal.Body>
      <DialogFooter
        className="justify-content-end"
        onClose={onClose}
        onConfirm={() => onApply(!isInFileBase)}
        confirmIcon="right-left"
        confirmLabel={`${target.name}に切り替え`}
        confirmVariant="success"
        cancelVariant="outline-secondary"
      />
    </Modal>
  );
}
