import { useEffect, useRef } from "react";
import type HandsontableType from "handsontable";
// The distributed build brings its own script additions; the module build wants a polyfill
// package that is not among ours. moment, Pikaday and numbro come from our packages.
import HandsontableBuild from "handsontable/dist/handsontable.js";
import "handsontable/dist/handsontable.full.css";
import type { Rows } from "./console_state";

// The grid's area: the window's width, and its height less the header, the tab bar and the
// result's own header.
const Handsontable = HandsontableBuild as unknown as typeof HandsontableType;
type GridSettings = HandsontableType.GridSettings;

const RESERVED_HEIGHT = 120 + 36;

function areaSize() {
  return { width: window.innerWidth, height: Math.max(0, window.innerHeight - RESERVED_HEIGHT) };
}

export function resultGridSettings(data: Rows): GridSettings {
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
    const hot = new Handsontable(host.current!, resultGridSettings(data));
    const onResize = () => hot.updateSettings(areaSize(), false);
    window.addEventListener("resize", onResize);
    return () => {
      window.removeEventListener("resize", onResize);
      hot.destroy();
    };
  }, [data]);
  return <div ref={host} className="result-grid" data-testid="result-grid" />;
}
