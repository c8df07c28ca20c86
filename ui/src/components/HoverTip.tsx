import { cloneElement, useState, type MouseEvent, type ReactElement, type ReactNode } from "react";
import { OverlayTrigger, Tooltip } from "react-bootstrap";

export type HoverTipProps = {
  text: ReactNode;
  id?: string;
  placement?: "top" | "bottom" | "bottom-end";
  // While true the tooltip stays hidden: the control's menu is open and lies where it would.
  hidden?: boolean;
  // One element that takes mouse handlers and a ref (a button, a toggle, a link, a span).
  children: ReactElement<{ onMouseEnter?: (e: MouseEvent) => void; onMouseLeave?: (e: MouseEvent) => void; onMouseDown?: (e: MouseEvent) => void }>;
};

// A tooltip that shows only while the pointer rests on its control. Not on focus: a dialog hands
// the focus back to the button that opened it, and a tooltip shown then would stand over the grid
// and take the next click. A press on the control hides it until the pointer comes back, so it
// never lies over the dialog or menu the press opens.
export function HoverTip({ text, id, placement = "bottom", hidden = false, children }: HoverTipProps) {
  const [over, setOver] = useState(false);
  const [pressed, setPressed] = useState(false);
  const own = children.props;
  return (
    <OverlayTrigger
      trigger={[]}
      placement={placement}
      show={over && !pressed && !hidden}
      overlay={<Tooltip id={id}>{text}</Tooltip>}
    >
      {({ ref }) =>
        cloneElement(children, {
          ref,
          onMouseEnter: (e: MouseEvent) => {
            setOver(true);
            own.onMouseEnter?.(e);
          },
          onMouseLeave: (e: MouseEvent) => {
            setOver(false);
            setPressed(false);
            own.onMouseLeave?.(e);
          },
          onMouseDown: (e: MouseEvent) => {
            setPressed(true);
            own.onMouseDown?.(e);
          },
        } as Record<string, unknown>)
      }
    </OverlayTrigger>
  );
}
