import { copyText } from '../../components/clipboard';
import { useStores } from '../../stores/context';
import { UploadQueueItem } from './UploadQueueItem';
import './queue-list.css';

function QueueHeader({ count }: { count: number }) {
  const { uploads } = useStores();
  const copyAllUrls = () => {
    const urls = uploads.doneUrls();
    if (urls.length > 0) void copyText(urls.join('\n'));
  };
  return (
    <div class="queue-header">
      <div class="queue-title">
        <span data-testid="queue-title">{`Upload Queue (${count})`}</span>
        {uploads.selectedAlbumId.value && (
          <span class="queue-target" data-testid="queue-target">
            {`→ ${uploads.selectedAlbumTitle.value}`}
          </span>
        )}
      </div>
      <div class="queue-buttons">
        <button type="button" class="btn-small" onClick={copyAllUrls} data-testid="copy-all-urls">
          Copy All URLs
        </button>
        <button
          type="button"
          class="btn-small"
          onClick={() => uploads.clearDone()}
          data-testid="clear-done"
        >
          Clear Done
        </button>
      </div>
    </div>
  );
}

export function QueueList() {
  const { uploads } = useStores();
  const items = uploads.items.value;
  if (items.length === 0) return null;
  return (
    <section class="queue" aria-label="Upload queue">
      <QueueHeader count={items.length} />
      <ul class="queue-list">
        {items.map((item) => (
          <UploadQueueItem
            key={item.id}
            item={item}
            onCopy={copyText}
            onRetry={() => uploads.retry(item.id)}
            onCancel={() => uploads.cancel(item.id)}
          />
        ))}
      </ul>
    </section>
  );
}
