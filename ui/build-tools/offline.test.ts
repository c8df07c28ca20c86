import { describe, expect, it } from "vitest";
import { stripRemoteImports } from "./offline";

describe("stripRemoteImports", () => {
  it.each([
    ["@import url(https://fonts.example/css2?family=A:wght@200;300&display=swap);a{b:c}", "a{b:c}"],
    ['@import "http://x.example/a.css";a{}', "a{}"],
    ["@import url(//x.example/a.css);a{}", "a{}"],
    ['@import "./local.css";a{}', '@import "./local.css";a{}'],
    ["a{background:url(\"data:image/svg+xml,%3csvg xmlns='http://www.w3.org/2000/svg'/%3e\")}",
     "a{background:url(\"data:image/svg+xml,%3csvg xmlns='http://www.w3.org/2000/svg'/%3e\")}"],
  ])("%s", (input, expected) => {
    expect(stripRemoteImports(input)).toBe(expected);
  });
});
