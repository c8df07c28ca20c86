import { useLayoutEffect, useRef } from "react";
import { Icon } from "../components/Icon";

export type QueryFailureProps = {
  // The error text, hostile like any text from the store: it reaches the page as text only.
  message: string;
  note: string | null;
  // The band's height in pixels whenever it changes: the editor and the result grid give it up.
  onHeight: (height: number) => void;
};

// The last run's failure, over the editor or the result on screen, until the next answer. The
// band is as high as its text needs, up to the bound the style sheet sets on the error text,
// which scrolls past it; the heading and the note always show whole.
export function QueryFailure({ message, note, onHeight }: QueryFailureProps) {
  const band = useRef<HTMLDivElement>(null);
  const report = useRef(onHeight);
  report.current = onHeight;
  // Measured before the first paint, so the grid never shows under a band it did not make room
  // for; watched after it, since a new text or a narrower window changes how the lines wrap.
  useLayoutEffect(() => {
    const el = band.current!;
    const measure = () => report.current(Math.ceil(el.getBoundingClientRect().height));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    return () => watch.disconnect();
  }, []);
  return (
    <div ref={band} className="console-failure" role="alert" data-testid="query-failure">
      <div className="console-failure-head">
        <span className="console-failure-heading" data-testid="query-failure-heading">
          <Icon name="triangle-exclamation" className="me-2" />
          <strong>クエリの実行に失敗しました</strong>
        </span>
        {note && <span data-testid="query-failure-note">{note}</span>}
      </div>
      <div className="console-failure-text" data-testid="query-failure-text">
        {message}
      </div>
    </div>
  );
}
