// Display-order values for rows inserted in the grid.
//
// The page knows, for every stored row on screen, its stored ordinal and those of its live
// neighbours in display order (whatever the sort or filters shown), plus the values it gave
// rows not yet committed. The nearest known value on either side of a row is then its true
// neighbour, so new values placed between them land right next to that row after the commit.

// n values strictly between `prev` and `next`, evenly spaced, ascending. A missing side lies
// one unit beyond the other; with neither side known the values are 1 … n.
export function valuesBetween(prev: number | null, next: number | null, n: number): number[] {
  let low = prev;
  let high = next;
  if (low === null && high === null) {
    low = 0;
    high = n + 1;
  }
  if (low === null) low = (high as number) - 1;
  if (high === null) high = low + 1;
  const step = (high - low) / (n + 1);
  return Array.from({ length: n }, (_, k) => low + step * (k + 1));
}

// The largest known value below `value`, or null.
export function predecessor(known: Iterable<number>, value: number): number | null {
  let best: number | null = null;
  for (const v of known) if (v < value && (best === null || v > best)) best = v;
  return best;
}

// The smallest known value above `value`, or null.
export function successor(known: Iterable<number>, value: number): number | null {
  let best: number | null = null;
  for (const v of known) if (v > value && (best === null || v < best)) best = v;
  return best;
}

export function valuesAbove(known: Iterable<number>, anchor: number, n: number): number[] {
  return valuesBetween(predecessor(known, anchor), anchor, n);
}

export function valuesBelow(known: Iterable<number>, anchor: number, n: number): number[] {
  return valuesBetween(anchor, successor(known, anchor), n);
}
