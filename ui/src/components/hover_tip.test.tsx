import { act, cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { Button } from "react-bootstrap";
import { afterEach, describe, expect, it } from "vitest";
import { HoverTip } from "./HoverTip";

afterEach(cleanup);

// The tooltip's text while it shows (a hidden one may stay in the document while it fades out).
const tip = () => {
  const el = document.getElementById("tip-a");
  return el?.classList.contains("show") ? el.textContent : null;
};

function Control({ hidden = false }: { hidden?: boolean }) {
  const [clicks, setClicks] = useState(0);
  return (
    <HoverTip id="tip-a" text="ヒント" hidden={hidden}>
      <Button onClick={() => setClicks((n) => n + 1)} onMouseEnter={() => {}} data-clicks={clicks}>
        b
      </Button>
    </HoverTip>
  );
}

describe("HoverTip", () => {
  it("shows while the pointer rests on the control, and never on focus", () => {
    render(<Control />);
    const button = document.querySelector("button")!;
    act(() => button.focus());
    expect(tip()).toBeNull();
    fireEvent.mouseEnter(button);
    expect(tip()).toBe("ヒント");
    fireEvent.mouseLeave(button);
    expect(tip()).toBeNull();
  });

  it("hides on a press until the pointer comes back, and keeps the control's own handlers", () => {
    render(<Control />);
    const button = document.querySelector("button")!;
    fireEvent.mouseEnter(button);
    fireEvent.mouseDown(button);
    fireEvent.click(button);
    expect(tip()).toBeNull();
    expect(button.dataset.clicks).toBe("1");
    fireEvent.mouseLeave(button);
    fireEvent.mouseEnter(button);
    expect(tip()).toBe("ヒント");
  });

  it("stays hidden while its control's menu is open", () => {
    const { rerender } = render(<Control hidden />);
    const button = document.querySelector("button")!;
    fireEvent.mouseEnter(button);
    expect(tip()).toBeNull();
    rerender(<Control />);
    expect(tip()).toBe("ヒント");
  });
});
