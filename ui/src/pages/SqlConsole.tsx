import { ConsolePage, type ConsoleKind } from "../console/ConsolePage";

const SQL: ConsoleKind = {
  title: "SQL Console",
  subtitle: "データ分析・クエリ実行環境",
  editorTab: "SQLエディタ",
  language: "sql",
  placeholder: ["SQLクエリを入力してください", "Ctrl+Enter で実行できます"],
  command: "invoke_query_console",
  argument: "query",
};

// The console window's page at "/editor/sql".
export function SqlConsole() {
  return <ConsolePage kind={SQL} />;
}
