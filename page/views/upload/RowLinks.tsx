import { LinkFormatButtons } from '../../components/LinkFormatButtons';
import type { LinkFormat } from '../../components/link-formats';
import './row-links.css';

// A finished row's links: copy in each format, and the image's page in a new window.
export function RowLinks(props: { viewUrl: string; onCopy: (format: LinkFormat) => void }) {
  return (
    <span class="queue-actions">
      <LinkFormatButtons onCopy={props.onCopy} />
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
