import { useEffect, useRef } from "react";
import "handsontable/dist/handsontable.full.css";
// The same build of the grid as the sheet view's, so the page carries one copy of it.
import { type Grid, SHARED_GRID_SETTINGS, createGrid } from "../sheet/grid_type";
import type { Rows } from "./console_state";

// The grid's area: the window's width, and its height less the header, the tab bar and the
// result's own header.
const RESERVED_HEIGHT = 120 + 36;

// `reserved`: pixels given to something else over the grid.
function areaSize(reserved: number) {
  return { width: window.innerWidth, height: Math.max(0, window.innerHeight - RESERVED_HEIGHT - reserved) };
}

function resultGridSettings(data: Rows, reserved: number): Record<string, unknown> {
  return {
    // The grid edits what it is given; the shown copy must not reach the page's results. An
    // empty list would read as a list of objects, which cannot grow to the one empty cell.
    data: data.length > 0 ? data.map((row) => [...row]) : [[]],
    colHeaders: true,
    rowHeaders: true,
    rowHeaderWidth: 100,
    colWidths: 150,
    autoColumnSize: false,
    autoRowSize: false,
    stretchH: "none",
    ...areaSize(reserved),
    columnSorting: true,
    contextMenu: true,
    fillHandle: true,
    copyPaste: true,
    manualColumnResize: true,
    manualRowResize: true,
    manualColumnMove: true,
    manualRowMove: false,
    minRows: 1,
    minCols: 1,
    ...SHARED_GRID_SETTINGS,
  };
}

// One answer of the console in a data grid; built for each answer, destroyed with its tab.
export function ResultGrid({ data, reserved = 0 }: { data: Rows; reserved?: number }) {
  const host = useRef<HTMLDivElement>(null);
  const grid = useRef<Grid | null>(null);
  const room = useRef(reserved);
  room.current = reserved;
  useEffect(() => {
    const made = createGrid(host.current!, resultGridSettings(data, room.current));
    grid.current = made;
    const onResize = () => made.updateSettings(areaSize(room.current));
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      made.destroy();
      grid.current = null;
    };
  }, [data]);
  // A change of the room resizes the grid in place, keeping its sort and selection.
  useEffect(() => {
    grid.current?.updateSettings(areaSize(reserved));
  }, [reserved]);
  return <div ref={host} className="result-grid" data-testid="result-grid" />;
}
