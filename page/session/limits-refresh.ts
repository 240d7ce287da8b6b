// The storage left changes with every image sent: the header's figures are asked for again once
// the uploads of the queue have all ended, and whenever a sync run ends.
import { effect, untracked } from '@preact/signals';
import type { Stores } from '../stores/context';

export function refreshAfterWork(
  stores: Partial<Pick<Stores, 'uploads' | 'syncJobs'>>,
  refresh: () => void,
): () => void {
  let uploading = false;
  let runs = 0;
  return effect(() => {
    const nowUploading =
      stores.uploads?.items.value.some(
        (item) => item.status === 'uploading' || item.status === 'pending',
      ) ?? false;
    const nowRuns = stores.syncJobs?.running.value.size ?? 0;
    const ended = (uploading && !nowUploading) || nowRuns < runs;
    uploading = nowUploading;
    runs = nowRuns;
    if (ended) untracked(refresh);
  });
}
