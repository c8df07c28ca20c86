/// <reference types="vitest/config" />
import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";
import { globalObjectWithoutEval } from "./build-tools/global_object";
import { offlineStyles } from "./build-tools/offline";

export default defineConfig({
  plugins: [offlineStyles(), globalObjectWithoutEval(), react()],
  // Served by the program from its own scheme at the root; nothing is loaded from elsewhere.
  base: "/",
  build: {
    outDir: "dist",
    emptyOutDir: true,
    // The program embeds every file; inlining small assets as data URLs would only hide them.
    assetsInlineLimit: 0,
    chunkSizeWarningLimit: 8192,
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}", "build-tools/**/*.test.ts"],
  },
});
