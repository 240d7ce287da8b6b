import { formatLink, type LinkFormat } from './link-formats';
import { useCopiedNotice } from './copied-notice';

const EXTRA_FORMATS: readonly { format: LinkFormat; label: string }[] = [
  { format: 'markdown', label: 'Markdown' },
  { format: 'html', label: 'HTML' },
  { format: 'bbcode', label: 'BBCode' },
];

// Copies an image's link in the chosen format and shows "Copied" when the clipboard took it.
export function useLinkCopy(
  url: string,
  name: string,
  copy: (text: string) => Promise<boolean>,
): { copied: boolean; copyAs: (format: LinkFormat) => void } {
  const [copied, showCopied] = useCopiedNotice();
  const copyAs = (format: LinkFormat) => {
    void copy(formatLink(format, url, name)).then((done) => {
      if (done) showCopied();
    });
  };
  return { copied, copyAs };
}

// "Copy URL" and the other forms of the same link, as a finished upload offers them.
export function LinkFormatButtons(props: { onCopy: (format: LinkFormat) => void }) {
  return (
    <>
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
    </>
  );
}
