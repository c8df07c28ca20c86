// Keys whose web-view default action the page's windows cancel (reload, find, save, the
// function keys). Only the default action: the event still reaches every listener.
export function isFilteredKey(e: { code: string; ctrlKey: boolean }): boolean {
  if (e.code === "Escape") return true;
  if (/^F([1-9]|1[0-2])$/.test(e.code)) return true;
  return e.ctrlKey && (e.code === "KeyS" || e.code === "KeyF" || e.code === "KeyR");
}

// Installs the key and context-menu filters on a window for the life of the page; returns the
// function that removes them (tests only).
export function installWindowFilters(target: Window): () => void {
  const onKey = (e: KeyboardEvent) => {
    if (isFilteredKey(e)) e.preventDefault();
  };
  const onMenu = (e: MouseEvent) => e.preventDefault();
  target.addEventListener("keydown", onKey);
  target.addEventListener("contextmenu", onMenu);
  return () => {
    target.removeEventListener("keydown", onKey);
    target.removeEventListener("contextmenu", onMenu);
  };
}
