import type { ColumnSetting } from "./column_settings";

// The column list after the grid moved the shown columns at `moved` (grid positions) to
// `target`: they go, in ascending order, right before the shown column that stood at `target`,
// or to the end past the last one. Hidden columns keep their places among the others. Every
// record gets its new place as `index`.
export function moveColumns(
  columns: readonly ColumnSetting[],
  moved: readonly number[],
  target: number,
): ColumnSetting[] {
  const shown = columns.filter((c) => c.enable);
  const picked = [...moved].sort((a, b) => a - b).map((p) => shown[p]).filter(Boolean);
  const before = shown[target];
  const rest = columns.filter((c) => !picked.includes(c));
  let at = before && !picked.includes(before) ? rest.indexOf(before) : -1;
  if (before && picked.includes(before)) {
    // The target is one of the moved columns: they stay before the next column not moved.
    const next = shown.slice(target).find((c) => !picked.includes(c));
    at = next ? rest.indexOf(next) : -1;
  }
  const next = at < 0 ? [...rest, ...picked] : [...rest.slice(0, at), ...picked, ...rest.slice(at)];
  return next.map((c, i) => {
    c.index = i;
    return c;
  });
}
