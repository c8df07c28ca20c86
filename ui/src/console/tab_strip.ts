// Where a strip that scrolls sideways must stand so that one of its tabs shows whole. Positions
// are pixels from the strip's left content edge.

// The new scroll offset for a tab spanning [start, end) in a strip showing `width` pixels from
// `scroll`: unchanged when the tab shows whole, else moved as little as brings it in. A tab wider
// than the strip shows its start.
export function scrollToShow(scroll: number, width: number, start: number, end: number): number {
  if (start < scroll) return start;
  if (end > scroll + width) return Math.min(start, end - width);
  return scroll;
}
