import { useEffect, useRef } from "react";
import "handsontable/dist/handsontable.full.css";
// The same build of the grid as the sheet view's, so the page carries one copy of it.
import { createGrid } from "../sheet/grid_type";
import type { Rows } from "./console_state";

// The grid's area: the window's width, and its height less the header, the tab bar and the
// result's own header.
const RESERVED_HEIGHT = 120 + 36;

function areaSize() {
  return { width: window.innerWidth, height: Math.max(0, window.innerHeight - RESERVED_HEIGHT) };
}

function resultGridSettings(data: Rows): Record<string, unknown> {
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
    ...areaSize(),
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
    outsideClickDeselects: false,
    autoWrapRow: false,
    autoWrapCol: false,
    wordWrap: false,
    trimWhitespace: false,
    renderAllRows: false,
  };
}

// One answer of the console in a data grid; built for each answer, destroyed with its tab.
export function ResultGrid({ data }: { data: Rows }) {
  const host = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const grid = createGrid(host.current!, resultGridSettings(data));
    const onResize = () => grid.updateSettings(areaSize());
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      grid.destroy();
    };
  }, [data]);
  return <div ref={host} className="result-grid" data-testid="result-grid" />;
}
