import { describe, expect, it } from "vitest";
import { globalWithoutEval } from "./global_object";

describe("globalWithoutEval", () => {
  it.each([
    ['}((function() { return this })() || Function("return this")());', "}((function() { return this })() || globalThis);"],
    ["w = typeof self != 'undefined' ? self : Function('return this')();", "w = typeof self != 'undefined' ? self : globalThis;"],
    ['a=Function( "return this" )(),b=Function("return this")()', "a=globalThis,b=globalThis"],
    // Anything else made from text stays as it is: the page's policy refuses it where it runs.
    ['Function("return 1")()', 'Function("return 1")()'],
    ['new Function("return this")', 'new Function("return this")'],
    ['g = new Function("return this")();', 'g = new Function("return this")();'],
    ['myFunction("return this")()', 'myFunction("return this")()'],
  ])("%s", (input, expected) => {
    expect(globalWithoutEval(input)).toBe(expected);
  });
});
