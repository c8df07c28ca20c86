import { Button, Card, Col, Container, Row } from "react-bootstrap";
import { Icon } from "../components/Icon";
import { LoadingOverlay } from "../components/LoadingOverlay";
import { SheetTabs } from "./SheetTabs";
import { useStartScreen } from "./useStartScreen";

import type { Theme } from "./useStartScreen";

export function StartScreen() {
  const { files, setFiles, active, setActive, notices, closeNotice, theme, busy, openWithDialog } =
    useStartScreen();
  if (files.length > 0) {
    return (
      <>
        <SheetTabs
          theme={theme}
          files={files}
          setFiles={setFiles}
          active={active}
          setActive={setActive}
          notices={notices}
          closeNotice={closeNotice}
        />
        {busy && <LoadingOverlay />}
      </>
    );
  }
  return (
    <>
      <Welcome theme={theme} onOpen={openWithDialog} />
      {busy && <LoadingOverlay />}
    </>
  );
}

function Welcome({ theme, onOpen }: { theme: Theme; onOpen: () => void }) {
  return (
    <div className="welcome-area" data-bs-theme={theme} data-testid="welcome">
      <Container className="py-5">
        <Row className="justify-content-center">
          <Col lg={10} xl={8} className="text-center">
            <div className="mb-5">
              <Icon name="file-excel" className="fa-4x mb-3" />
              <h1 className="display-5 fw-bold mb-3">CSV Orvel</h1>
              <p className="lead mb-0">CSVファイルを簡単に操作できる「現実的CSVエディタ」ツール</p>
            </div>
            <Row className="g-4 mb-5">
              <Col md={6}>
                <Card className="welcome-card h-100 shadow">
                  <Card.Body className="d-flex flex-column align-items-center justify-content-center p-4">
                    <Icon name="upload" className="fa-3x text-primary mb-3" />
                    <h5 className="mb-2">ファイルを選択</h5>
                    <p className="text-muted mb-3">ボタンをクリックしてCSVファイルを選択</p>
                    <Button variant="primary" onClick={onOpen}>
                      <Icon name="upload" className="me-2" />
                      ファイルを開く
                    </Button>
                  </Card.Body>
                </Card>
              </Col>
              <Col md={6}>
                <Card className="welcome-card drop-card h-100 shadow">
                  <Card.Body className="d-flex flex-column align-items-center justify-content-center p-4">
                    <Icon name="file-excel" className="fa-3x text-success mb-3" />
                    <h5 className="mb-2">ドラッグ&ドロップ</h5>
                    <p className="text-muted mb-0">CSVファイルをここにドラッグ&ドロップ</p>
                  </Card.Body>
                </Card>
              </Col>
            </Row>
            <Row className="g-4">
              {FEATURES.map(([icon, heading, line]) => (
                <Col md={4} key={icon}>
                  <Icon name={icon} className="fa-2x mb-2" />
                  <h6 className="fw-bold text-white">{heading}</h6>
                  <small>{line}</small>
                </Col>
              ))}
            </Row>
          </Col>
        </Row>
      </Container>
    </div>
  );
}

const FEATURES: [string, string, string][] = [
  ["magnifying-glass", "高速検索", "大量のデータからも瞬時に検索"],
  ["wand-magic", "直感的操作", "シンプルで使いやすいインターフェース"],
  ["chart-bar", "データ分析", "SQLクエリでの高度な分析が可能"],
];

