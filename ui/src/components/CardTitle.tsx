import type { ReactNode } from "react";
import { Card } from "react-bootstrap";
import { Icon } from "./Icon";

// A dialog card's header: its icon and title, and, when `aside` is given (even if it renders
// nothing at the moment), that at the right end.
export function CardTitle({ icon, title, aside }: { icon: string; title: string; aside?: ReactNode }) {
  if (aside === undefined) {
    return (
      <Card.Header>
        <Icon name={icon} className="me-2" />
        {title}
      </Card.Header>
    );
  }
  return (
    <Card.Header className="d-flex justify-content-between align-items-center">
      <span>
        <Icon name={icon} className="me-2" />
        {title}
      </span>
      {aside}
    </Card.Header>
  );
}
