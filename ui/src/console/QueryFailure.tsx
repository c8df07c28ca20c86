import { Icon } from "../components/Icon";

// The band's fixed height, which the editor and the result grid give up while it shows.
export const FAILURE_HEIGHT = 64;

export type QueryFailureProps = {
  // The error text, hostile like any text from the store: it reaches the page as text only.
  message: string;
  note: string | null;
};

// The last run's failure, over the editor or the result on screen, until the next answer.
export function QueryFailure({ message, note }: QueryFailureProps) {
  return (
    <div className="console-failure" role="alert" data-testid="query-failure" style={{ height: FAILURE_HEIGHT }}>
      <div className="console-failure-head">
        <Icon name="triangle-exclamation" className="me-2" />
        <strong>クエリの実行に失敗しました</strong>
        {note && <span className="ms-3" data-testid="query-failure-note">{note}</span>}
      </div>
      <div className="console-failure-text" data-testid="query-failure-text">
        {message}
      </div>
    </div>
  );
}
