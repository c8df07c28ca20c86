import type { ReactNode } from "react";
import { Modal } from "react-bootstrap";
import { Icon } from "./Icon";

export type DialogFrameProps = {
  show: boolean;
  onHide: () => void;
  icon: string;
  title: string;
  // The settings dialogs are wide, and a click beside them doesn't throw away what was set.
  wide?: boolean;
  className?: string;
  // The dialog's footer, a DialogFooter as a rule.
  footer: ReactNode;
  children: ReactNode;
};

// The frame every dialog of the program shares: its title with an icon and a close button, its
// body, which scrolls when the window is short, and its footer.
export function DialogFrame({ show, onHide, icon, title, wide, className, footer, children }: DialogFrameProps) {
  return (
    <Modal
      scrollable
      show={show}
      onHide={onHide}
      size={wide ? "lg" : undefined}
      centered
      backdrop={wide ? "static" : true}
      className={className}
    >
      <Modal.Header closeButton>
        <Modal.Title>
          <Icon name={icon} className="me-2" />
          {title}
        </Modal.Title>
      </Modal.Header>
      <Modal.Body>{children}</Modal.Body>
      {footer}
    </Modal>
  );
}
