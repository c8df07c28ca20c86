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
  // The error text of the last run when it failed; gone with the next answer.
  failure: string | null;
};

export type ConsoleAction =
  | { type: "answered"; rows: Rows; elapsed: number }
  | { type: "failed"; message: string }
  | { type: "clear" }
  | { type: "select"; tab: ActiveTab };

export const initialConsoleState: ConsoleState = { results: [], active: "editor", duration: 0, failure: null };

export function consoleReducer(state: ConsoleState, action: ConsoleAction): ConsoleState {
  switch (action.type) {
    case "answered":
      return {
        results: [...state.results, action.rows],
        active: state.results.length,
        duration: action.elapsed,
        failure: null,
      };
    case "failed":
      return { ...state, failure: action.message };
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

// What a failed request was refused with: the program's error text, or what the page threw.
export function failureText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return error.message;
  return String(error);
}

// The line under a failure that tells whose rows are still shown: none when no result is kept.
export function keptResultsNote(results: number, active: ActiveTab): string | null {
  if (results === 0) return null;
  if (active !== "editor") return `下の結果 #${active + 1} は、以前に実行したクエリの結果です`;
  const which = results === 1 ? "結果 #1" : `結果 #1〜#${results}`;
  return `${which} は、以前に実行したクエリの結果です`;
}
