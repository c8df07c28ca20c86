import { useRef } from "react";
import Editor, { type OnMount } from "@monaco-editor/react";
import { setupMonaco } from "./monaco_setup";

setupMonaco();

export type CodeEditorProps = {
  language: string;
  value: string;
  onChange: (text: string) => void;
  // The editor's own Command/Control+Enter.
  onRun: () => void;
  // Pixels of the window given to something over the editor.
  reserved?: number;
};

const OPTIONS = {
  minimap: { enabled: false },
  wordWrap: "on",
  contextmenu: false,
  fontSize: 14,
  lineNumbers: "on",
  folding: true,
  automaticLayout: true,
} as const;

export function CodeEditor({ language, value, onChange, onRun, reserved = 0 }: CodeEditorProps) {
  // The binding is made once per editor; it must reach the current run, not the first one.
  const run = useRef(onRun);
  run.current = onRun;
  const mount: OnMount = (editor, monaco) => {
    editor.addCommand(monaco.KeyMod.CtrlCmd | monaco.KeyCode.Enter, () => run.current());
    editor.focus();
  };
  return (
    <Editor
      height={`calc(100vh - ${100 + reserved}px)`}
      language={language}
      value={value}
      onChange={(text) => onChange(text ?? "")}
      onMount={mount}
      options={OPTIONS}
    />
  );
}
