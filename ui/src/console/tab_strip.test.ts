import { describe, expect, it } from "vitest";
import { scrollToShow } from "./tab_strip";

describe("scrollToShow", () => {
  // A strip showing 500 px.
  it.each([
    ["a tab in view stays where it is", 100, 150, 250, 100],
    ["a tab touching both edges stays", 100, 100, 600, 100],
    ["a tab past the right edge brings its end to that edge", 0, 1100, 1220, 720],
    ["a tab partly past the right edge", 300, 700, 820, 320],
    ["a tab before the left edge brings its start to that edge", 900, 120, 240, 120],
    ["a tab partly before the left edge", 200, 150, 260, 150],
    ["a tab wider than the strip shows its start", 0, 1000, 1700, 1000],
  ])("%s", (_, scroll, start, end, expected) => expect(scrollToShow(scroll, 500, start, end)).toBe(expected));
});
