import { appVersion, createWebviewWindow, getAllWindows, setWindowFocus } from "../bridge";

export const CONSOLE_LABEL = "editor-sql";

// Brings the one console window forward, or opens it. A failed request ends the attempt
// quietly: the user can press the button again.
export async function openSqlConsole(): Promise<void> {
  try {
    const labels = await getAllWindows();
    if (labels.includes(CONSOLE_LABEL)) {
      await setWindowFocus(CONSOLE_LABEL);
      return;
    }
    const version = await appVersion();
    await createWebviewWindow({
      label: CONSOLE_LABEL,
      url: "/editor/sql",
      width: 800,
      height: 480,
      title: `CSV Orvel v${version} - SQL Editor`,
    });
  } catch {
    // Failures of the window requests are ignored.
  }
}
