declare module "handsontable/dist/handsontable.full.js" {
  const Handsontable: new (element: HTMLElement, settings: Record<string, unknown>) => unknown;
  export default Handsontable;
}
