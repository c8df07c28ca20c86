// Texts for the places where the grid library writes what it is given as HTML (its header
// cells, the tables of a paste). Whatever the text holds, it comes out as that text.
// Pure functions; the paste reading parses into a document of its own that runs nothing.

// The text as HTML that reads back as the same text, in an element or in a quoted attribute.
export function escapeHtml(text: string): string {
  return text
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// The grid's paste looks for a table with this test and then reads it by setting the HTML as
// the content of an element of the page, where its images load and their handlers run.
const GRID_TABLE_TEST = /(<table)|(<TABLE)/;

// A pasted text/html clipboard item rebuilt so that the grid reads the same cell texts from it
// and nothing in it can act: the first table's rows and cells, each cell its text and line
// breaks only. The grid drops the item's line feeds before it parses, and so does this; a line
// feed that a cell's text still holds (from a character reference) is written as one.
export function inertTableHtml(html: string): string {
  // Without the grid's table test passing, the grid reads the plain text item instead.
  if (!GRID_TABLE_TEST.test(html)) return "";
  const doc = new DOMParser().parseFromString(html.replace(/\n/g, ""), "text/html");
  const table = doc.querySelector("table");
  if (!table) return "<table></table>";
  const rows = Array.from(table.rows, (row) => `<tr>${Array.from(row.cells, (cell) => `<td>${cellHtml(cell)}</td>`).join("")}</tr>`);
  return `<table><tbody>${rows.join("")}</tbody></table>`;
}

// The cell's texts in document order, with its <br> elements where they stood.
function cellHtml(cell: Element): string {
  const walker = cell.ownerDocument.createTreeWalker(cell, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  let out = "";
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) out += escapeHtml((node as Text).data).replace(/\r/g, "&#13;").replace(/\n/g, "&#10;");
    else if ((node as Element).localName === "br") out += "<br>";
  }
  return out;
}
