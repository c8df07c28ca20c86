import { lazy, Suspense, useCallback, useEffect, useLayoutEffect, useReducer, useRef, useState } from "react";
import { Badge, Button, Dropdown, Tab, Tabs } from "react-bootstrap";
import { invoke } from "../bridge";
import { Icon } from "../components/Icon";
import { LoadingOverlay } from "../components/LoadingOverlay";
import { installWindowFilters } from "../logic/keys";
import { ResultGrid } from "./ResultGrid";
import { QueryFailure } from "./QueryFailure";
import {
  consoleReducer,
  failureText,
  initialConsoleState,
  isBlank,
  keptResultsNote,
  resultSize,
  tabFromKey,
  tabKey,
  type Rows,
} from "./console_state";
import { scrollToShow } from "./tab_strip";
import "./console.css";

// The editor is loaded with the first console page, so the main window never evaluates it.
const CodeEditor = lazy(() => import("./CodeEditor").then((m) => ({ default: m.CodeEditor })));

// What tells the SQL console and the Python console apart.
export type ConsoleKind = {
  title: string;
  subtitle: string;
  editorTab: string;
  language: string;
  placeholder: string[];
  command: string;
  argument: string;
};

export function ConsolePage({ kind }: { kind: ConsoleKind }) {
  const [state, dispatch] = useReducer(consoleReducer, initialConsoleState);
  const [text, setText] = useState("");
  const [busy, setBusy] = useState(false);
  const [bandHeight, setBandHeight] = useState(0);
  const body = useRef<HTMLDivElement>(null);
  // The keys and the editor's binding run whatever text is current at the moment.
  const current = useRef(text);
  current.current = text;

  const run = useCallback(async () => {
    const query = current.current;
    if (isBlank(query)) return;
    setBusy(true);
    const started = Date.now();
    try {
      const rows = await invoke<Rows>(kind.command, { [kind.argument]: query });
      dispatch({ type: "answered", rows, elapsed: Date.now() - started });
    } catch (e) {
      console.error(e);
      dispatch({ type: "failed", message: failureText(e) });
    } finally {
      setBusy(false);
    }
  }, [kind]);

  useEffect(() => {
    const removeFilters = installWindowFilters(window);
    const onKey = (e: KeyboardEvent) => {
      if (e.ctrlKey && e.code === "Enter") {
        e.preventDefault();
        void run();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("keydown", onKey);
      removeFilters();
    };
  }, [run]);

  const copyQuery = () => {
    navigator.clipboard.writeText(current.current).catch((e) => console.error(e));
  };

  // The newest result's tab lies at the end of a strip that may be wider than the window; the
  // active tab, whichever it is, is brought into the strip's view.
  useLayoutEffect(() => {
    const bar = body.current?.querySelector<HTMLElement>("#sql-editor-tabs");
    const tab = bar?.querySelector<HTMLElement>(".nav-link.active");
    if (!bar || !tab) return;
    // In the strip's own pixels, with the strip's padding kept clear on either side.
    const room = parseFloat(getComputedStyle(bar).paddingLeft) || 0;
    const box = tab.getBoundingClientRect();
    const start = box.left - bar.getBoundingClientRect().left - bar.clientLeft + bar.scrollLeft;
    bar.scrollLeft = scrollToShow(bar.scrollLeft, bar.clientWidth, start - room, start + box.width + room);
  }, [state.active, state.results.length]);

  const blank = isBlank(text);
  const failure = state.failure !== null && (
    <QueryFailure
      message={state.failure}
      note={keptResultsNote(state.results.length, state.active)}
      onHeight={setBandHeight}
    />
  );
  const reserved = state.failure !== null ? bandHeight : 0;
  return (
    <div className="console-page">
      <header className="console-header">
        <div className="d-flex align-items-center gap-2">
          <Icon name="database" className="text-primary fa-lg" />
          <div>
            <div className="fw-bold">{kind.title}</div>
            <small className="text-muted">{kind.subtitle}</small>
          </div>
        </div>
        <div className="d-flex align-items-center gap-2">
          {state.duration > 0 && (
            <Badge bg="info" data-testid="duration-badge">
              <Icon name="clock" className="me-1" />
              {state.duration}ms
            </Badge>
          )}
          {state.results.length > 0 && (
            <Badge bg="success" data-testid="results-badge">
              <Icon name="circle-check" className="me-1" />
              {state.results.length}件の結果
            </Badge>
          )}
          <Dropdown>
            <Dropdown.Toggle variant="outline-secondary" size="sm">
              オプション
            </Dropdown.Toggle>
            <Dropdown.Menu>
              <Dropdown.Item onClick={copyQuery}>
                <Icon name="copy" className="me-2" />
                クエリをコピー
              </Dropdown.Item>
              <Dropdown.Item onClick={() => dispatch({ type: "clear" })}>
                <Icon name="trash" className="me-2" />
                結果をクリア
              </Dropdown.Item>
            </Dropdown.Menu>
          </Dropdown>
          <Button variant="success" size="sm" disabled={busy || blank} onClick={() => void run()}>
            <Icon name="play" className={busy ? "fa-spin me-1" : "me-1"} />
            実行
          </Button>
        </div>
      </header>
      <div className="console-body" ref={body}>
        <Tabs
          id="sql-editor-tabs"
          variant="pills"
          activeKey={tabKey(state.active)}
          onSelect={(key) => {
            const tab = tabFromKey(key);
            if (tab !== null) dispatch({ type: "select", tab });
          }}
          mountOnEnter
          unmountOnExit
          transition={false}
        >
          <Tab
            eventKey="editor"
            title={
              <>
                <Icon name="code" className="me-1" />
                {kind.editorTab}
                {!blank && (
                  <Badge bg="primary" className="ms-1 small">
                    編集中
                  </Badge>
                )}
              </>
            }
          >
            {failure}
            <div className="console-editor">
              <Suspense fallback={null}>
                <CodeEditor
                  language={kind.language}
                  value={text}
                  onChange={setText}
                  onRun={() => void run()}
                  reserved={reserved}
                />
              </Suspense>
              {blank && (
                <div className="console-placeholder" data-testid="editor-placeholder">
                  <Icon name="code" className="fa-3x mb-2" />
                  {kind.placeholder.map((line) => (
                    <div key={line}>{line}</div>
                  ))}
                </div>
              )}
            </div>
          </Tab>
          {state.results.map((rows, i) => {
            const size = resultSize(rows);
            return (
              <Tab
                key={i}
                eventKey={tabKey(i)}
                title={
                  <>
                    <Icon name="table" className="me-1" />
                    結果 #{i + 1}
                    <Badge bg="info" className="ms-1">
                      {size.rows}行
                    </Badge>
                  </>
                }
              >
                {failure}
                <div className="console-result-header">
                  <div>
                    <Icon name="circle-check" className="text-success me-2" />
                    <span className="fw-semibold">クエリ結果 #{i + 1}</span>
                  </div>
                  <div className="d-flex gap-1">
                    <Badge bg="info">{size.rows}行</Badge>
                    <Badge bg="secondary">{size.columns}列</Badge>
                  </div>
                </div>
                <ResultGrid data={rows} reserved={reserved} />
              </Tab>
            );
          })}
        </Tabs>
      </div>
      {busy && <LoadingOverlay />}
    </div>
  );
}
