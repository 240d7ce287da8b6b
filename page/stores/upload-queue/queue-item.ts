// 'retrying': the upload failed for a while and goes again after a wait.
export type QueueStatus = 'pending' | 'uploading' | 'retrying' | 'done' | 'error';

export interface QueueItem {
  id: string;
  fileName: string;
  fileSize: number;
  status: QueueStatus;
  progress: number;
  // Measured transfer speed while uploading, in bytes per second.
  bytesPerSecond?: number;
  result?: { url: string; view_url: string; thumbnail_url: string };
  error?: string;
}

export function newItemId(taken: ReadonlySet<string>): string {
  for (;;) {
    const id = `${Date.now()}-${Math.random().toString(36).slice(2, 9)}`;
    if (!taken.has(id)) return id;
  }
}
