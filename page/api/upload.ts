import { apiUrl, clientTag } from './platform';
import { transientStatus, type RequestFailure } from './retry-rule';
import { serverErrorText } from './short-reason';

// What went wrong with a failed upload, for the retry rule, kept beside its error so that the
// error itself stays the plain Error with the exact text that callers show.
const failures = new WeakMap<Error, RequestFailure>();

export function uploadFailure(message: string, failure: RequestFailure): Error {
  const error = new Error(message);
  failures.set(error, failure);
  return error;
}

export function failureOfUpload(error: unknown): RequestFailure | undefined {
  return error instanceof Error ? failures.get(error) : undefined;
}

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
    // Once the whole body has gone out, a broken connection may have lost an answer the service
    // gave: the image may be stored.
    let bodySent = false;
    request.upload.onload = () => {
      bodySent = true;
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
        const message = serverErrorText(request.status, text);
        // The header is read only where the service lets the page see it.
        const retryAfter = request.getResponseHeader('Retry-After') ?? undefined;
        const failure = transientStatus(request.status)
          ? uploadFailure(message, { kind: 'status', status: request.status, retryAfter })
          : new Error(message);
        settle(() => reject(failure));
        return;
      }
      settle(() => resolve(answer));
    };
    request.onerror = () =>
      settle(() =>
        reject(
          uploadFailure('Upload failed', {
            kind: 'network',
            error: bodySent ? 'answer-lost' : 'reset',
          }),
        ),
      );
    request.onabort = () => settle(() => reject(new Error(CANCELLED)));
    signal?.addEventListener('abort', cancel);
    request.send(form);
  });
}
