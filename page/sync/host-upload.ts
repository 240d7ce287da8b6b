// A sync file sent by the host itself: it reads the file and posts it to the service, so the
// bytes never cross the bridge. The answer is the service's, unread (see readUploadAnswer).
import { invokeCommand } from '../bridge';
import type { LocalFile } from './types';

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

const CANCELLED = 'Upload cancelled';

// Random, so that an id cancelled by an earlier page never matches an upload of this one.
function newUploadId(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  return Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

export async function sendFileThroughHost(
  file: LocalFile,
  token: string,
  albumId: string,
  signal?: AbortSignal,
  invoke: Invoke = invokeCommand,
): Promise<unknown> {
  if (signal?.aborted) throw new Error(CANCELLED);
  const uploadId = newUploadId();
  const cancel = () => {
    // The upload's own answer says "Upload cancelled"; a failed cancel leaves it to finish.
    invoke('cancel_upload', { uploadId }).catch(() => undefined);
  };
  signal?.addEventListener('abort', cancel, { once: true });
  try {
    return await invoke('upload_sync_file', {
      uploadId,
      path: file.path,
      filename: file.filename,
      albumId,
      token,
    });
  } finally {
    signal?.removeEventListener('abort', cancel);
  }
}
