import { Icon } from "./Icon";

// The full-window busy layer; callers mount it while their own busy flag is on.
export function LoadingOverlay() {
  return (
    <div className="loading-overlay" role="status" data-testid="loading-overlay">
      <div className="loading-overlay-icon mb-3">
        <Icon name="file-excel" className="fa-3x text-primary" />
        <Icon name="spinner" className="small" />
      </div>
      <h2 className="mb-2">CSV Orvel</h2>
      <p className="mb-3">データを処理しています...</p>
      <div className="loading-overlay-track">
        <div className="loading-overlay-bar" />
      </div>
    </div>
  );
}
