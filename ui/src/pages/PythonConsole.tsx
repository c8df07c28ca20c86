import { ConsolePage, type ConsoleKind } from "../console/ConsolePage";

// The core has no Python command, so every run here is refused and adds no result.
const PYTHON: ConsoleKind = {
  title: "Python スクリプト",
  subtitle: "Python実行環境",
  editorTab: "Python エディタ",
  language: "python",
  placeholder: ["Python を入力してください", "画面に表示されている", "Ctrl＋Enter で実行できます"],
  command: "invoke_python_exec",
  argument: "code",
};

// The page at "/editor/python"; nothing in the program opens it.
export function PythonConsole() {
  return <ConsolePage kind={PYTHON} />;
}
