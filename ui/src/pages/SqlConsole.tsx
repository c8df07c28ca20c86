// The console window's page; its editor and result grids come with a later change.
export function SqlConsole() {
  return <div className="p-3">SQL Console</div>;
}
