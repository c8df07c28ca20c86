// The statements the change log records, with their fixed line layout.
import { leadingNumber, numberLiteral, quoteIdent, textLiteral } from "./sql_text";

export type Cell = string | number | null | undefined;

const indent = (n: number) => "\n" + " ".repeat(n);

const cellText = (cell: Cell) => (cell === null || cell === undefined ? "" : String(cell));

// `origins` are the shown columns in list order; `cells` the row's cells in grid order.
export function setList(origins: readonly string[], cells: readonly Cell[]): string {
  const items = origins.map((o, c) => `${quoteIdent(o)} = ${textLiteral(cellText(cells[c]))}`);
  cells.forEach((cell, c) => {
    if (c >= origins.length) return;
    const real = cellText(cell) === "" ? null : leadingNumber(cellText(cell));
    items.push(`${quoteIdent(origins[c] + "_real")} = ${numberLiteral(real)}`);
  });
  return items.join(", ");
}

export function rowUpdateStatement(
  table: string,
  origins: readonly string[],
  cells: readonly Cell[],
  id: number,
): string {
  return (
    `UPDATE ${quoteIdent(table)}` +
    `${indent(23)}SET ${setList(origins, cells)}` +
    `${indent(23)}WHERE ${quoteIdent("id")} = ${numberLiteral(id)};`
  );
}

export function rowInsertStatement(
  table: string,
  origins: readonly string[],
  cells: readonly Cell[],
  ordinal: number | null | undefined,
): string {
  const names = origins.map(quoteIdent).join(",");
  const values = origins.map((_, c) => textLiteral(cellText(cells[c]))).join(",");
  return (
    `INSERT INTO ${quoteIdent(table)} (${quoteIdent("ordinal")}, ${names})` +
    `${indent(23)}VALUES (${numberLiteral(ordinal)}, ${values});`
  );
}

export function pendingRowUpdateStatement(
  table: string,
  origins: readonly string[],
  cells: readonly Cell[],
  ordinal: number | null | undefined,
): string {
  return pendingRowStatement(table, setList(origins, cells), ordinal);
}

// Marks a row that is still pending deleted: found, like its edits, by its display-order value.
export function pendingRowDeleteStatement(
  table: string,
  ordinal: number | null | undefined,
  now: number,
): string {
  return pendingRowStatement(table, `${quoteIdent("deleted_at")} = ${Math.floor(now / 1000)}`, ordinal);
}

function pendingRowStatement(table: string, set: string, ordinal: number | null | undefined): string {
  return (
    `UPDATE ${quoteIdent(table)}` +
    `${indent(27)}SET ${set}` +
    `${indent(27)}WHERE ${quoteIdent("ordinal")} = ${numberLiteral(ordinal)}` +
    `${indent(29)}AND ${quoteIdent("deleted_at")} IS NULL;`
  );
}

export function ordinalInsertStatement(table: string, ordinal: number | null | undefined): string {
  return (
    `INSERT INTO ${quoteIdent(table)} (${quoteIdent("ordinal")})` +
    `${indent(33)}VALUES (${numberLiteral(ordinal)});`
  );
}

// `now` in milliseconds since 1970-01-01 UTC; the statement carries whole seconds.
export function softDeleteStatement(table: string, id: number, now: number): string {
  return (
    `UPDATE ${quoteIdent(table)}` +
    `${indent(41)}SET ${quoteIdent("deleted_at")} = ${Math.floor(now / 1000)}` +
    `${indent(41)}WHERE ${quoteIdent("id")} = ${numberLiteral(id)};`
  );
}
