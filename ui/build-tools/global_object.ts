import type { Plugin } from "vite";

// The program's pages may not make code from text, and the grid's bundled script helpers find
// the global object with Function("return this")(), which such a page refuses: in a module,
// where `this` at the top is undefined, that refusal stopped the page at start. globalThis is
// the same object.
const TEXT_GLOBAL = /(?<!\bnew\s*)\bFunction\(\s*(["'])return this\1\s*\)\(\)/g;

export function globalWithoutEval(code: string): string {
  return code.replace(TEXT_GLOBAL, "globalThis");
}

export function globalObjectWithoutEval(): Plugin {
  return {
    name: "orvel-global-object-without-eval",
    enforce: "pre",
    transform(code, id) {
      if (!/\.[cm]?js(\?|$)/.test(id)) return null;
      const out = globalWithoutEval(code);
      return out === code ? null : { code: out, map: null };
    },
  };
}
