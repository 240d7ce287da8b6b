import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { apiUrl } from './platform';
import { failureOfUpload, uploadImage } from './upload';

// Stands in for the web view's XMLHttpRequest: records what is sent and lets a test play the
// events of the transfer.
class FakeRequest {
  static last: FakeRequest | undefined;
  method = '';
  url = '';
  headers: Record<string, string> = {};
  body: FormData | undefined;
  status = 0;
  responseText = '';
  upload: { onprogress: ((event: ProgressEvent) => void) | null; onload: (() => void) | null } = {
    onprogress: null,
    onload: null,
  };
  answerHeaders: Record<string, string> = {};
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  aborted = 0;

  constructor() {
    FakeRequest.last = this;
  }
  open(method: string, url: string): void {
    this.method = method;
    this.url = url;
  }
  setRequestHeader(name: string, value: string): void {
    this.headers[name] = value;
  }
  send(body: FormData): void {
    this.body = body;
  }
  getResponseHeader(name: string): string | null {
    return this.answerHeaders[name] ?? null;
  }
  abort(): void {
    this.aborted += 1;
    this.onabort?.();
  }
  progress(loaded: number, total: number, lengthComputable = true): void {
    this.upload.onprogress?.({ loaded, total, lengthComputable } as ProgressEvent);
  }
  answer(status: number, text: string): void {
    this.status = status;
    this.responseText = text;
    this.onload?.();
  }
}

function lastRequest(): FakeRequest {
  if (!FakeRequest.last) throw new Error('no request was opened');
  return FakeRequest.last;
}

const image = () => new File([new Uint8Array([1, 2, 3])], 'cat photo.png', { type: 'image/png' });

beforeEach(() => {
  FakeRequest.last = undefined;
  vi.stubGlobal('XMLHttpRequest', FakeRequest);
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('upload request', () => {
  it('posts only the file part, with no User-Token, for an anonymous upload', () => {
    void uploadImage(image());
    const request = lastRequest();
    expect(request.method).toBe('POST');
    expect(request.url).toBe(apiUrl('/api/upload/file/json/?reply=json&client=linux'));
    expect(request.headers).toEqual({});
    expect([...(request.body?.keys() ?? [])]).toEqual(['file']);
    const file = request.body?.get('file') as File;
    expect(file.name).toBe('cat photo.png');
    expect(file.type).toBe('image/png');
  });

  it('adds the token header and the album part after the file', () => {
    void uploadImage(image(), { token: 'tok', albumId: '42' });
    const request = lastRequest();
    expect(request.headers).toEqual({ 'User-Token': 'tok' });
    expect([...(request.body?.keys() ?? [])]).toEqual(['file', 'albumid']);
    expect(request.body?.get('albumid')).toBe('42');
  });
});

describe('upload progress', () => {
  it('reports whole percentages with halves rounded up, only for known totals', () => {
    const onProgress = vi.fn();
    void uploadImage(image(), { onProgress });
    const request = lastRequest();
    request.progress(10, 0, false);
    request.progress(1, 200);
    request.progress(1, 3);
    request.progress(2, 3);
    request.progress(5, 1000, false);
    request.progress(1000, 1000);
    expect(onProgress.mock.calls.map(([percent]) => percent as number)).toEqual([1, 33, 67, 100]);
  });
});

describe('upload outcome', () => {
  it('resolves with any JSON answer, whatever the status', async () => {
    const upload = uploadImage(image());
    lastRequest().answer(413, '{"files":{"code":413,"status":"File too large"}}');
    await expect(upload).resolves.toEqual({ files: { code: 413, status: 'File too large' } });
  });

  const htmlPage = `<!DOCTYPE html>\n<html>\n<head><title>502 Bad Gateway</title></head>\n<body>${'<p>Bad gateway</p>\n'.repeat(300)}</body></html>`;

  it.each([
    ['an HTML error page', 502, htmlPage, 'Server error (502): 502 Bad Gateway'],
    ['a short text', 500, 'oops', 'Server error (500): oops'],
    ['an empty body', 504, '', 'Server error (504)'],
    [
      'a text over several lines',
      500,
      'line one\r\nline two',
      'Server error (500): line one line two',
    ],
  ])('rejects %s with the status and a one-line reason', async (_, status, text, message) => {
    const upload = uploadImage(image());
    lastRequest().answer(status, text);
    await expect(upload).rejects.toThrow(new Error(message));
  });

  it.each([
    ['a network failure', (request: FakeRequest) => request.onerror?.(), 'Upload failed'],
    ['an aborted transfer', (request: FakeRequest) => request.onabort?.(), 'Upload cancelled'],
  ])('rejects %s', async (_, end, message) => {
    const upload = uploadImage(image());
    end(lastRequest());
    await expect(upload).rejects.toThrow(new Error(message));
  });
});

describe('cancelling an upload', () => {
  it('aborts the running request and fails with "Upload cancelled"', async () => {
    const controller = new AbortController();
    const upload = uploadImage(image(), { signal: controller.signal });
    controller.abort();
    await expect(upload).rejects.toThrow(new Error('Upload cancelled'));
    expect(lastRequest().aborted).toBe(1);
  });

  it('sends nothing when cancelled before it starts', async () => {
    const controller = new AbortController();
    controller.abort();
    await expect(uploadImage(image(), { signal: controller.signal })).rejects.toThrow(
      new Error('Upload cancelled'),
    );
    expect(FakeRequest.last).toBeUndefined();
  });

  it('leaves a finished request alone when cancelled afterwards', async () => {
    const controller = new AbortController();
    const upload = uploadImage(image(), { signal: controller.signal });
    lastRequest().answer(200, '{"files":{"code":200}}');
    controller.abort();
    await expect(upload).resolves.toEqual({ files: { code: 200 } });
    expect(lastRequest().aborted).toBe(0);
  });
});

describe('what a failed upload tells the retry rule', () => {
  it.each([
    [
      'a break before the whole file went out',
      (r: FakeRequest) => r.onerror?.(),
      { kind: 'network', error: 'reset' },
    ],
    [
      'a break after the whole file went out',
      (r: FakeRequest) => {
        r.upload.onload?.();
        r.onerror?.();
      },
      { kind: 'network', error: 'answer-lost' },
    ],
    [
      'a 503 page with a Retry-After the page may read',
      (r: FakeRequest) => {
        r.answerHeaders['Retry-After'] = '7';
        r.answer(503, '<title>busy</title>');
      },
      { kind: 'status', status: 503, retryAfter: '7' },
    ],
    [
      'a 429 page without one',
      (r: FakeRequest) => r.answer(429, 'slow down'),
      { kind: 'status', status: 429 },
    ],
    ['a 404 page', (r: FakeRequest) => r.answer(404, 'gone'), undefined],
  ])('%s', async (_, end, failure) => {
    const upload = uploadImage(image());
    end(lastRequest());
    const error: unknown = await upload.catch((caught: unknown) => caught);
    expect(failureOfUpload(error)).toEqual(failure);
  });
});
