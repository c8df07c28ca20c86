// The editor comes from the page's own files: the React loader is handed the bundled Monaco, so
// it never injects its default loader script from a network origin.
import * as monaco from "monaco-editor";
import { loader } from "@monaco-editor/react";
import EditorWorker from "monaco-editor/esm/vs/editor/editor.worker?worker";

declare global {
  interface Window {
    MonacoEnvironment?: monaco.Environment;
  }
}

let done = false;

export function setupMonaco(): void {
  if (done) return;
  done = true;
  // The editor worker is a file of the page like any other. Where the web view refuses a worker
  // from the program's scheme, Monaco catches the failure and runs the worker's code on the main
  // thread instead. The consoles' languages (SQL, Python) have no language worker of their own.
  window.MonacoEnvironment = {
    getWorker: () => new EditorWorker(),
  };
  loader.config({ monaco });
}
