import type { ReactNode } from "react";
import { Card, Col } from "react-bootstrap";
import { CardTitle } from "./CardTitle";

export type DialogCardProps = {
  icon: string;
  title: string;
  // At the title's right end (CardTitle).
  aside?: ReactNode;
  // The column's width at each breakpoint of the dialog's grid.
  xs?: number;
  md?: number;
  lg?: number;
  // As tall as the tallest card of its row.
  fill?: boolean;
  bodyClassName?: string;
  children: ReactNode;
};

// One titled card of a settings dialog, in its column of the dialog's grid.
export function DialogCard({ icon, title, aside, xs, md, lg, fill = true, bodyClassName, children }: DialogCardProps) {
  return (
    <Col xs={xs} md={md} lg={lg}>
      <Card className={fill ? "h-100" : undefined}>
        <CardTitle icon={icon} title={title} aside={aside} />
        <Card.Body className={bodyClassName}>{children}</Card.Body>
      </Card>
    </Col>
  );
}
