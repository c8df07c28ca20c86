// Paging arithmetic of the sheet view's toolbar. A page size of 0 means all rows.

export const PAGE_SIZES: readonly { label: string; value: number }[] = [
  { label: "100 件", value: 100 },
  { label: "500 件", value: 500 },
  { label: "1,000 件", value: 1000 },
  { label: "5,000 件", value: 5000 },
  { label: "10,000 件", value: 10000 },
  { label: "50,000 件", value: 50000 },
  { label: "全て", value: 0 },
];

export const grouped = (n: number) => n.toLocaleString();

export function pageSizeLabel(size: number): string {
  return size === 0 ? "全て" : `${grouped(size)} 件`;
}

export const prevDisabled = (offset: number) => offset <= 0;
export const prevOffset = (offset: number, size: number) => Math.max(0, offset - size);
export const nextDisabled = (offset: number, size: number, total: number) => offset >= total - size;
export const nextOffset = (offset: number, size: number, total: number) =>
  Math.min(offset + size, total - size);
export const lastOffset = (size: number, total: number) => Math.max(0, total - size);

// `rows` is the number of grid rows on screen, pending and appended rows included.
export function rangeText(offset: number, size: number, total: number, rows: number): string {
  const from = total >= rows ? offset + 1 : rows;
  const to = total > rows ? offset + size : rows;
  return `${grouped(from)}-${grouped(to)}件`;
}

export const totalText = (total: number) => `全 ${grouped(total)} 件`;

// A grid row's header: its position, or "[new]" for a row not yet committed.
export function rowHeaderText(position: number | null | undefined): string {
  return position === null || position === undefined || !(position > 0) ? "[new]" : grouped(position);
}
