import './unreachable-notice.css';

export const UNREACHABLE_TEXT = 'The service could not be reached.';

// Said where a load failed because the service did not answer: what is shown stays as it was, and
// nothing here suggests the user's images or albums have gone.
export function UnreachableNotice({ detail, onRetry }: { detail?: string; onRetry(): void }) {
  return (
    <div class="message-box error unreachable-notice" role="alert" data-testid="unreachable">
      <span class="unreachable-text">
        {detail ? `${UNREACHABLE_TEXT} ${detail}` : UNREACHABLE_TEXT}
      </span>
      <button type="button" class="btn-small" data-testid="unreachable-retry" onClick={onRetry}>
        Try again
      </button>
    </div>
  );
}
