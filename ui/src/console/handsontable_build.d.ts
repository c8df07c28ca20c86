declare module "handsontable/dist/handsontable.js" {
  const build: unknown;
  export default build;
}
