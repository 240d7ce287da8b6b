import { apiUrl, clientTag } from './platform';
import { serverErrorText } from './short-reason';

export function uploadUrl(): string {
  return apiUrl(`/api/upload/file/json/?reply=json&client=${clientTag}`);
}

export function progressPercent(sent: number, total: number): number {
  // Math.round rounds halves up for the non-negative values seen here.
  return Math.round((sent * 100) / total);
}

export interface UploadOptions {
  token?: string;
  albumId?: string;
  onProgress?: (percent: number) => void;
  // Aborting it cancels the transfer; the call then fails with "Upload cancelled".
  signal?: AbortSignal;
}

const CANCELLED = 'Upload cancelled';

// XMLHttpRequest rather than fetch: only it reports how much of the request body has been sent.
// The answer is handed back as parsed JSON, unread: see readUploadAnswer.
export function uploadImage(file: File, options: UploadOptions = {}): Promise<unknown> {
  const { token, albumId, onProgress, signal } = options;
  return new Promise((resolve, reject) => {
    if (signal?.aborted) {
      reject(new Error(CANCELLED));
      return;
    }
    const form = new FormData();
    form.append('file', file, file.name);
    if (albumId) form.append('albumid', albumId);

    const request = new XMLHttpRequest();
    const cancel = () => request.abort();
    const settle = (finish: () => void) => {
      signal?.removeEventListener('abort', cancel);
      finish();
    };
    request.open('POST', uploadUrl());
    if (token) request.setRequestHeader('User-Token', token);

    if (onProgress) {
      request.upload.onprogress = (event) => {
        if (event.lengthComputable && event.total > 0) {
          onProgress(progressPercent(event.loaded, event.total));
        }
      };
    }
    request.onload = () => {
      const text = request.responseText;
      let answer: unknown;
      try {
        answer = JSON.parse(text);
      } catch {
        settle(() => reject(new Error(serverErrorText(request.status, text))));
        return;
      }
      settle(() => resolve(answer));
    };
    request.onerror = () => settle(() => reject(new Error('Upload failed')));
    request.onabort = () => settle(() => reject(new Error(CANCELLED)));
    signal?.addEventListener('abort', cancel);
    request.send(form);
  });
}
