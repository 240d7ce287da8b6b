import './banner.css';

export function Banner({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  return (
    <div class="banner" role="alert" data-testid="banner">
      <span class="banner-message">{message}</span>
      <button type="button" class="banner-dismiss" onClick={onDismiss}>
        Dismiss
      </button>
    </div>
  );
}
