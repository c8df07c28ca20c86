// How the page writes names and values into the SQL it sends.

export function quoteIdent(name: string): string {
  return '"' + name.replace(/"/g, '""') + '"';
}

export function textLiteral(text: string): string {
  return "'" + text.replace(/'/g, "''") + "'";
}

// The shortest decimal text that reads back as the same double; NULL for a missing or
// non-finite value. -0 is written 0.
export function numberLiteral(value: number | null | undefined): string {
  if (value === null || value === undefined || !Number.isFinite(value)) return "NULL";
  return String(value === 0 ? 0 : value);
}

const LEADING_NUMBER = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)(?:[eE][+-]?\d+)?/;

// The number a cell text starts with, after leading white space: 12abc → 12, 1,234 → 1,
// .5 → 0.5; null when it starts with none or the number is not finite (1e999).
export function leadingNumber(text: string | null | undefined): number | null {
  if (text === null || text === undefined) return null;
  const match = LEADING_NUMBER.exec(String(text).trimStart());
  if (!match) return null;
  const value = Number(match[0]);
  return Number.isFinite(value) ? value : null;
}
