import { useStores } from '../../stores/context';
import type { LeftOutReason, QueueLimits } from '../../stores/upload-queue-store';
import './left-out-notice.css';

export function leftOutWhy(reason: LeftOutReason, limits: QueueLimits): string {
  switch (reason) {
    case 'too-large':
      return `too large (the limit is ${limits.maxFileMb} MB)`;
    case 'not-accepted':
      return 'type not accepted (JPG, PNG, GIF, WEBP, ICO)';
    case 'queue-full':
      return `no room in the queue (${limits.queueLimit} files at most)`;
  }
}

// Names each file of the latest batch that did not join the queue, and why, until dismissed or the
// next batch comes.
export function LeftOutNotice() {
  const { uploads } = useStores();
  const leftOut = uploads.leftOut.value;
  const limits = uploads.limits.value;
  if (leftOut.length === 0) return null;
  return (
    <div class="left-out" role="status" data-testid="left-out">
      <div class="left-out-head">
        <span>
          {leftOut.length === 1 ? '1 file was left out' : `${leftOut.length} files were left out`}
        </span>
        <button
          type="button"
          class="left-out-dismiss"
          aria-label="Dismiss"
          title="Dismiss"
          data-testid="left-out-dismiss"
          onClick={() => uploads.dismissLeftOut()}
        >
          ×
        </button>
      </div>
      <ul class="left-out-list">
        {leftOut.map((file, index) => (
          <li key={index} data-testid="left-out-file">
            <span class="left-out-name">{file.name}</span>
            <span class="left-out-why">{`: ${leftOutWhy(file.reason, limits)}`}</span>
          </li>
        ))}
      </ul>
    </div>
  );
}
