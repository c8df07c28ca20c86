// The Python console's page; its editor comes with a later change.
export function PythonConsole() {
  return <div className="p-3">Python スクリプト</div>;
}
