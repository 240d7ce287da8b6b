import './logged-out-notice.css';

export function LoggedOutNotice({ text }: { text: string }) {
  return (
    <div class="logged-out-notice" data-testid="logged-out-notice">
      {text}
    </div>
  );
}
