import type { Plugin } from "vite";

// The page runs with no network: an @import of a remote style sheet (the theme names its web
// font on a font service) would only stall. The font is bundled from our own packages instead.
export function stripRemoteImports(css: string): string {
  return css
    .replace(/@import\s+url\(\s*["']?(?:https?:)?\/\/[^)]*\)[^;]*;/gi, "")
    .replace(/@import\s+(["'])(?:https?:)?\/\/.*?\1[^;]*;/gi, "");
}

export function offlineStyles(): Plugin {
  return {
    name: "orvel-offline-styles",
    enforce: "pre",
    transform(code, id) {
      if (!/\.css(\?|$)/.test(id)) return null;
      const out = stripRemoteImports(code);
      return out === code ? null : { code: out, map: null };
    },
  };
}
