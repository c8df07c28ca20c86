// Statistics of the selected cells for the status bar.

export type CellValue = string | number | null | undefined;

export type SelectionStats = {
  count: number; // every selected cell
  sum: string | null; // null when no cell reads as a number
  average: string | null; // sum / count, the cells that are no number included
};

// The web view's own text-to-number reading: blanks around are ignored, "" reads 0, hex/octal/
// binary prefixes and Infinity are numbers, digit grouping is not. An empty cell reads as 0.
export function cellNumber(value: CellValue): number {
  if (value === null || value === undefined) return 0;
  return Number(value);
}

// Whole numbers with the locale's grouping; anything else with exactly two decimals.
export function formatStat(value: number, locale?: string): string {
  if (Number.isInteger(value)) return value.toLocaleString(locale);
  return value.toFixed(2);
}

export function selectionStats(values: readonly CellValue[], locale?: string): SelectionStats {
  let sum = 0;
  let numbers = 0;
  for (const v of values) {
    const n = cellNumber(v);
    if (Number.isNaN(n)) continue;
    sum += n;
    numbers++;
  }
  if (numbers === 0) return { count: values.length, sum: null, average: null };
  return {
    count: values.length,
    sum: formatStat(sum, locale),
    average: formatStat(sum / values.length, locale),
  };
}

// The new-sheet dialog's reading of a field: a leading decimal integer (blanks and a sign
// allowed; "3.7" gives 3); no number, or 0, gives 1.
export function dialogNumber(text: string): number {
  const n = parseInt(text, 10);
  return Number.isNaN(n) || n === 0 ? 1 : n;
}
