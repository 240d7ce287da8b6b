import { apiUrl, clientTag } from './platform';
import type { UploadAnswer } from './types';

const SERVER_ERROR_EXCERPT_LENGTH = 200;

export function uploadUrl(): string {
  return apiUrl(`/api/upload/file/json/?reply=json&client=${clientTag}`);
}

export function progressPercent(sent: number, total: number): number {
  // Math.round rounds halves up for the non-negative values seen here.
  return Math.round((sent * 100) / total);
}

function excerpt(text: string): string {
  // Counted in characters, so a pair of UTF-16 surrogates is never split.
  return Array.from(text.slice(0, SERVER_ERROR_EXCERPT_LENGTH * 2))
    .slice(0, SERVER_ERROR_EXCERPT_LENGTH)
    .join('');
}

// XMLHttpRequest rather than fetch: only it reports how much of the request body has been sent.
export function uploadImage(
  file: File,
  token?: string,
  albumId?: string,
  onProgress?: (percent: number) => void,
): Promise<UploadAnswer> {
  return new Promise((resolve, reject) => {
    const form = new FormData();
    form.append('file', file, file.name);
    if (albumId) form.append('albumid', albumId);

    const request = new XMLHttpRequest();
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
      try {
        resolve(JSON.parse(text) as UploadAnswer);
      } catch {
        reject(new Error(`Server error (${request.status}): ${excerpt(text)}`));
      }
    };
    request.onerror = () => reject(new Error('Upload failed'));
    request.onabort = () => reject(new Error('Upload cancelled'));
    request.send(form);
  });
}

export function isUploadSuccess(answer: UploadAnswer): boolean {
  const code = (answer as UploadAnswer | null | undefined)?.files?.code;
  return code === 200 || code === '200';
}
