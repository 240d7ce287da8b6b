import { useEffect, useRef, useState } from 'preact/hooks';
import type { QueueItem } from '../views/upload/queue-item';
import { formatFileSize } from './format-bytes';
import { formatLink, type LinkFormat } from './link-formats';

const COPIED_NOTICE_MS = 1500;

const EXTRA_FORMATS: readonly { format: LinkFormat; label: string }[] = [
  { format: 'markdown', label: 'Markdown' },
  { format: 'html', label: 'HTML' },
  { format: 'bbcode', label: 'BBCode' },
];

function statusText(item: QueueItem): string {
  switch (item.status) {
    case 'pending':
      return 'Pending';
    case 'uploading':
      return item.speed ? `${item.progress}% - ${item.speed}` : `${item.progress}%`;
    case 'done':
      return 'Done';
    case 'error':
      return item.error || 'Failed';
  }
}

function useCopiedNotice(): [boolean, () => void] {
  const [shown, setShown] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout>>();
  useEffect(() => () => clearTimeout(timer.current), []);
  const show = () => {
    clearTimeout(timer.current);
    setShown(true);
    timer.current = setTimeout(() => setShown(false), COPIED_NOTICE_MS);
  };
  return [shown, show];
}

export interface UploadQueueItemProps {
  item: QueueItem;
  onCopy: (text: string) => Promise<boolean>;
  onRetry?: () => void;
}

export function UploadQueueItem({ item, onCopy, onRetry }: UploadQueueItemProps) {
  const [thumbnailFailed, setThumbnailFailed] = useState(false);
  const [copied, showCopied] = useCopiedNotice();
  const result = item.status === 'done' ? item.result : undefined;
  const thumbnail = item.result?.thumbnail_url;

  const copy = async (format: LinkFormat) => {
    if (result && (await onCopy(formatLink(format, result.url, item.fileName)))) showCopied();
  };

  return (
    <li class="queue-row" data-testid="queue-row" data-status={item.status}>
      {thumbnail && !thumbnailFailed && (
        <img
          class="queue-thumb"
          src={thumbnail}
          alt=""
          onError={() => setThumbnailFailed(true)}
          data-testid="queue-thumb"
        />
      )}
      <div class="queue-row-body">
        <div class="queue-row-title">
          <span class="queue-file-name" title={item.fileName}>
            {item.fileName}
          </span>
          <span class="queue-file-size">{formatFileSize(item.fileSize)}</span>
        </div>
        <div
          class={`progress-track status-${item.status}`}
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={item.progress}
        >
          <div class="progress-fill" style={{ width: `${item.progress}%` }} />
        </div>
        <div class="queue-status-line">
          <span
            class={`queue-status status-${item.status}`}
            title={item.status === 'error' ? statusText(item) : undefined}
            data-testid="queue-status"
          >
            {statusText(item)}
            {copied && (
              <span class="copied-notice" role="status">
                Copied
              </span>
            )}
          </span>
          {result && (
            <span class="queue-actions">
              <button
                type="button"
                class="link-button accent"
                onClick={() => void copy('url')}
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
                  onClick={() => void copy(format)}
                  data-testid={`copy-${format}`}
                >
                  {label}
                </button>
              ))}
              <a
                class="link-button"
                href={result.view_url}
                target="_blank"
                rel="noopener noreferrer"
                data-testid="view-link"
              >
                View
              </a>
            </span>
          )}
          {item.status === 'error' && onRetry && (
            <button
              type="button"
              class="link-button accent"
              onClick={onRetry}
              data-testid="retry-upload"
            >
              Retry
            </button>
          )}
        </div>
      </div>
    </li>
  );
}
