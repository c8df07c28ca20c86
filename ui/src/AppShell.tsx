import { createRoot } from "react-dom/client";
import { BrowserRouter, Route, Routes } from "react-router";
import { StartScreen } from "./pages/StartScreen";
import { SqlConsole } from "./pages/SqlConsole";
import { PythonConsole } from "./pages/PythonConsole";

// The page's three routes, chosen by the URL's path.
export function AppRoutes() {
  return (
    <Routes>
      <Route path="/" element={<StartScreen />} />
      <Route path="/editor/sql" element={<SqlConsole />} />
      <Route path="/editor/python" element={<PythonConsole />} />
    </Routes>
  );
}

export function AppShell() {
  return (
    <BrowserRouter>
      <AppRoutes />
    </BrowserRouter>
  );
}

// Mounts the application into the element "root"; a document without one gets nothing.
export function mountApp(doc: Document): boolean {
  const root = doc.getElementById("root");
  if (!root) return false;
  createRoot(root).render(<AppShell />);
  return true;
}
