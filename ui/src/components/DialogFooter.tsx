import type { ReactNode } from "react";
import { Button, Modal } from "react-bootstrap";
import { Icon } from "./Icon";

export type DialogFooterProps = {
  onClose: () => void;
  // Runs before the dialog closes.
  onConfirm: () => void;
  confirmIcon: string;
  confirmLabel: ReactNode;
  confirmVariant?: string;
  cancelVariant?: string;
  confirmDisabled?: boolean;
  className?: string;
};

// The footer every dialog of the program ends with: "キャンセル" closes it, the confirming button
// acts and then closes it.
export function DialogFooter({
  onClose,
  onConfirm,
  confirmIcon,
  confirmLabel,
  confirmVariant = "primary",
  cancelVariant = "secondary",
  confirmDisabled,
  className,
}: DialogFooterProps) {
  return (
    <Modal.Footer className={className}>
      <Button variant={cancelVariant} onClick={onClose}>
        キャンセル
      </Button>
      <Button
        variant={confirmVariant}
        disabled={confirmDisabled}
        onClick={() => {
          onConfirm();
          onClose();
        }}
      >
        <Icon name={confirmIcon} className="me-2" />
        {confirmLabel}
      </Button>
    </Modal.Footer>
  );
}
