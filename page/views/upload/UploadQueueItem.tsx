import { useState } from 'preact/hooks';
import { CopiedNotice } from '../../components/copied-notice';
import { useLinkCopy } from '../../components/LinkFormatButtons';
import { formatFileSize } from '../../components/format-bytes';
import type { QueueItem } from '../../stores/upload-queue-store';
import { RowLinks } from './RowLinks';
import './upload-queue-item.css';

function statusText(item: QueueItem): string {
  switch (item.status) {
    case 'pending':
      return 'Pending';
    case 'uploading': {
      const speed = item.bytesPerSecond;
      if (speed === undefined) return `${item.progress}%`;
      return `${item.progress}% - ${formatFileSize(Math.round(speed))}/s`;
    }
    case 'retrying':
      return 'Retrying…';
    case 'done':
      return 'Done';
    case 'error':
      return item.error || 'Failed';
  }
}

function RowButton(props: {
  label: string;
  onClick: () => void;
  testId: string;
  accent?: boolean;
}) {
  return (
    <button
      type="button"
      class={props.accent ? 'link-button accent' : 'link-button'}
      onClick={props.onClick}
      data-testid={props.testId}
    >
      {props.label}
    </button>
  );
}

export interface UploadQueueItemProps {
  item: QueueItem;
  onCopy: (text: string) => Promise<boolean>;
  onRetry?: () => void;
  onCancel?: () => void;
}

export function UploadQueueItem({ item, onCopy, onRetry, onCancel }: UploadQueueItemProps) {
  const [thumbnailFailed, setThumbnailFailed] = useState(false);
  const result = item.status === 'done' ? item.result : undefined;
  const thumbnail = item.result?.thumbnail_url;
  const { copied, copyAs } = useLinkCopy(result?.url ?? '', item.fileName, onCopy);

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
            {copied && <CopiedNotice />}
          </span>
          {result && <RowLinks viewUrl={result.view_url} onCopy={copyAs} />}
          {(item.status === 'uploading' || item.status === 'retrying') && onCancel && (
            <RowButton label="Cancel" onClick={onCancel} testId="cancel-upload" />
          )}
          {item.status === 'error' && onRetry && (
            <RowButton label="Retry" onClick={onRetry} testId="retry-upload" accent />
          )}
        </div>
      </div>
    </li>
  );
}
