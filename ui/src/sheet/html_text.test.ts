import { beforeAll, describe, expect, it } from "vitest";
// The grid's own reading of a pasted table, to hold the rebuilt table against.
// @ts-expect-error the library ships no typings for its inner modules
import { tableToArray } from "handsontable/es/plugins/copyPaste/utils.js";
import { escapeHtml, inertTableHtml } from "./html_text";

const PAYLOADS = [
  `<img src=x onerror="window.__pwned=1">`,
  `<svg onload="window.__pwned=2">`,
  `<script>window.__pwned=3</script>`,
  `"><iframe srcdoc="<script>parent.__pwned=4</script>">`,
  `<a href="javascript:window.__pwned=5">link</a>`,
  `Tom &amp; Jerry &lt;b&gt; it's`,
];

const elementsIn = (el: Element) => [...el.querySelectorAll("*")].map((e) => e.localName);

describe("escapeHtml", () => {
  it.each(PAYLOADS)("reads back as its text in an element and in an attribute: %s", (text) => {
    const el = document.createElement("div");
    el.innerHTML = escapeHtml(text);
    expect(el.textContent).toBe(text);
    expect(el.children).toHaveLength(0);
    el.innerHTML = `<span title="${escapeHtml(text)}">x</span>`;
    expect(el.querySelector("span")?.title).toBe(text);
    expect(elementsIn(el)).toEqual(["span"]);
  });

  it("leaves ordinary names as they are", () => {
    for (const name of ["A", "col_1", "東京 の 人口", "price (円)"]) expect(escapeHtml(name)).toBe(name);
  });
});

describe("inertTableHtml", () => {
  // The grid reads a detached element's innerText, which is its text content without layout;
  // jsdom has no innerText.
  beforeAll(() => {
    Object.defineProperty(HTMLElement.prototype, "innerText", {
      configurable: true,
      get(this: HTMLElement) {
        return this.textContent;
      },
    });
  });

  const gridReads = (html: string): string[][] => tableToArray(html);

  const hostile = `<table><tr>${PAYLOADS.map((p) => `<td>${escapeHtml(p)}</td>`).join("")}</tr>` +
    `<tr>${PAYLOADS.map((p) => `<td>${p}</td>`).join("")}</tr></table>`;

  it("keeps nothing of the pasted markup but the table and its texts", () => {
    const rebuilt = inertTableHtml(hostile);
    const parsed = new DOMParser().parseFromString(rebuilt, "text/html").body;
    expect(new Set(elementsIn(parsed))).toEqual(new Set(["table", "tbody", "tr", "td"]));
    // The first row held the payloads as text: they stay that text.
    expect(gridReads(rebuilt)[0]).toEqual(PAYLOADS);
  });

  it.each([
    ["a spreadsheet's copy", `<html><body><!--StartFragment--><table><tr><td>a</td><td> b </td></tr><tr><td>東京</td><td>&amp;&lt;x&gt;</td></tr></table><!--EndFragment--></body></html>`],
    ["line breaks in cells", `<table>\n<tr><td>one<br>two</td><td>x&#10;y</td><td>r&#13;s</td></tr>\n</table>`],
    ["nested markup and header cells", `<table><thead><tr><th><b>name</b></th></tr></thead><tbody><tr><td><span>a</span> <i>b</i></td></tr></tbody></table>`],
    ["the grid's own copy", `<table><tbody><tr><td>1</td><td></td><td>"q"</td></tr></tbody></table>`],
    ["hostile cells", hostile],
  ])("gives the grid the same cells as the item itself: %s", (_, html) => {
    expect(gridReads(inertTableHtml(html))).toEqual(gridReads(html));
  });

  it("passes nothing when the grid would not read a table", () => {
    expect(inertTableHtml("<b>bold</b>")).toBe("");
    expect(gridReads(inertTableHtml(`<!-- <table> --><img src=x onerror="window.__pwned=1">`))).toEqual([]);
  });
});
