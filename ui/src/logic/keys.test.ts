import { describe, expect, it } from "vitest";
import { installWindowFilters, isFilteredKey } from "./keys";

describe("isFilteredKey", () => {
  it.each([
    [{ code: "KeyS", ctrlKey: true }, true],
    [{ code: "KeyF", ctrlKey: true }, true],
    [{ code: "KeyR", ctrlKey: true }, true],
    [{ code: "KeyS", ctrlKey: false }, false], // Command+S is the web view's
    [{ code: "KeyA", ctrlKey: true }, false],
    [{ code: "Escape", ctrlKey: false }, true],
    [{ code: "F1", ctrlKey: false }, true],
    [{ code: "F12", ctrlKey: true }, true],
    [{ code: "F13", ctrlKey: false }, false],
    [{ code: "F", ctrlKey: false }, false],
  ])("%j → %s", (key, expected) => expect(isFilteredKey(key)).toBe(expected));
});

describe("installWindowFilters", () => {
  it("cancels only the default action, and every context menu", () => {
    const remove = installWindowFilters(window);
    let reached = 0;
    const count = () => reached++;
    window.addEventListener("keydown", count);
    const save = new KeyboardEvent("keydown", { code: "KeyS", ctrlKey: true, cancelable: true });
    const meta = new KeyboardEvent("keydown", { code: "KeyS", metaKey: true, cancelable: true });
    const menu = new MouseEvent("contextmenu", { cancelable: true, bubbles: true });
    window.dispatchEvent(save);
    window.dispatchEvent(meta);
    document.body.dispatchEvent(menu);
    expect([save.defaultPrevented, meta.defaultPrevented, menu.defaultPrevented]).toEqual([true, false, true]);
    expect(reached).toBe(2);
    window.removeEventListener("keydown", count);
    remove();
  });
});
