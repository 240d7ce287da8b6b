import type { LinkFormat } from '../../components/link-formats';

const EXTRA_FORMATS: readonly { format: LinkFormat; label: string }[] = [
  { format: 'markdown', label: 'Markdown' },
  { format: 'html', label: 'HTML' },
  { format: 'bbcode', label: 'BBCode' },
];

// A finished row's links: copy in each format, and the image's page in a new window.
export function RowLinks(props: { viewUrl: string; onCopy: (format: LinkFormat) => void }) {
  return (
    <span class="queue-actions">
      <button
        type="button"
        class="link-button accent"
        onClick={() => props.onCopy('url')}
        data-testid="copy-url"
      >
        Copy URL
      </button>
      {EXTRA_FORMATS.map(({ format, label }) => (
        <button
          key={format}
          type="button"
          class="link-button"
          title={`Copy as ${label}`}
          onClick={() => props.onCopy(format)}
          data-testid={`copy-${format}`}
        >
          {label}
        </button>
      ))}
      <a
        class="link-button"
        href={props.viewUrl}
        target="_blank"
        rel="noopener noreferrer"
        data-testid="view-link"
      >
        View
      </a>
    </span>
  );
}
