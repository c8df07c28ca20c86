// The console page's results and tabs. Every change is computed from the current state, so two
// answers that arrive close together are both kept.

export type Rows = string[][];

// "editor" or the index of a result in `results`.
export type ActiveTab = "editor" | number;

export type ConsoleState = {
  results: Rows[];
  active: ActiveTab;
  // Milliseconds of the last successful run; 0 when there is none.
  duration: number;
};

export type ConsoleAction =
  | { type: "answered"; rows: Rows; elapsed: number }
  | { type: "clear" }
  | { type: "select"; tab: ActiveTab };

export const initialConsoleState: ConsoleState = { results: [], active: "editor", duration: 0 };

export function consoleReducer(state: ConsoleState, action: ConsoleAction): ConsoleState {
  switch (action.type) {
    case "answered":
      return {
        results: [...state.results, action.rows],
        active: state.results.length,
        duration: action.elapsed,
      };
    case "clear":
      return initialConsoleState;
    case "select":
      return { ...state, active: action.tab };
  }
}

export const isBlank = (text: string) => text.trim() === "";

// The size a result shows: its rows, and the values of its first row.
export function resultSize(rows: Rows): { rows: number; columns: number } {
  return { rows: rows.length, columns: rows.length > 0 ? rows[0].length : 0 };
}

// Tab keys as react-bootstrap wants them: text.
export const tabKey = (tab: ActiveTab) => (tab === "editor" ? "editor" : `result-${tab}`);

export function tabFromKey(key: string | null): ActiveTab | null {
  if (key === "editor") return "editor";
  const m = key ? /^result-(\d+)$/.exec(key) : null;
  return m ? Number(m[1]) : null;
}
