import { afterEach, describe, expect, it, vi } from 'vitest';
import { readLocalFile, type Fetcher } from './local-file-bytes';
import { pageSyncHost } from './page-host';

const URL_OF_FILE = 'tavrin://localhost/local-file/0123abcd';

const calls: [string, Record<string, unknown>][] = [];
function bridgeAnswers(answer: unknown) {
  window.__TAVRIN_BRIDGE__ = {
    invoke: (cmd, args) => {
      calls.push([cmd, args]);
      return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer);
    },
  };
}

function answered(status: number, body: Uint8Array<ArrayBuffer> | string): Promise<Response> {
  return Promise.resolve({
    ok: status >= 200 && status < 300,
    status,
    text: async () => (typeof body === 'string' ? body : ''),
    blob: async () => new Blob([body]),
  } as Response);
}

function bytesOf(blob: Blob): Promise<number[]> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve([...new Uint8Array(reader.result as ArrayBuffer)]);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

afterEach(() => {
  delete window.__TAVRIN_BRIDGE__;
  calls.length = 0;
  vi.unstubAllGlobals();
});

describe('reading a local file through a one-time URL', () => {
  it('opens the file through the bridge and fetches its URL, uncached, with the signal', async () => {
    bridgeAnswers({ url: URL_OF_FILE, size: 3 });
    const fetched: [string, RequestInit][] = [];
    const fetcher: Fetcher = (url, init) => {
      fetched.push([url, init]);
      return answered(200, new Uint8Array([0, 255, 97]));
    };
    const signal = new AbortController().signal;
    const blob = await readLocalFile('/p/a.jpg', signal, fetcher);
    expect(await bytesOf(blob)).toEqual([0, 255, 97]);
    expect(calls).toEqual([['open_file_for_page', { path: '/p/a.jpg' }]]);
    expect(fetched).toEqual([[URL_OF_FILE, { signal, cache: 'no-store' }]]);
  });

  it.each<[string, unknown, Fetcher, string]>([
    [
      'the bridge refuses the file: its text as it is',
      new Error('Failed to read file /p/a.jpg: Not a regular file'),
      () => answered(200, ''),
      'Failed to read file /p/a.jpg: Not a regular file',
    ],
    [
      'the URL is refused',
      { url: URL_OF_FILE, size: 3 },
      () => answered(404, 'file not found: unknown, already read or expired'),
      'Failed to read file /p/a.jpg: file not found: unknown, already read or expired',
    ],
    [
      'the fetch fails',
      { url: URL_OF_FILE, size: 3 },
      () => Promise.reject(new TypeError('Load failed')),
      'Failed to read file /p/a.jpg: Load failed',
    ],
    [
      'the file shrank after it was opened',
      { url: URL_OF_FILE, size: 5 },
      () => answered(200, new Uint8Array([1, 2, 3])),
      'Failed to read file /p/a.jpg: the file changed while it was read (3 of 5 bytes)',
    ],
    [
      'the file grew after it was opened',
      { url: URL_OF_FILE, size: 2 },
      () => answered(200, new Uint8Array([1, 2, 3])),
      'Failed to read file /p/a.jpg: the file changed while it was read (3 of 2 bytes)',
    ],
  ])('%s', async (_name, bridgeAnswer, fetcher, text) => {
    bridgeAnswers(bridgeAnswer);
    const failure = await readLocalFile('/p/a.jpg', undefined, fetcher).then(
      () => 'resolved',
      (reason: unknown) => (reason instanceof Error ? reason.message : reason),
    );
    expect(failure).toBe(text);
  });

  it('is cancelled before it starts without opening the file', async () => {
    bridgeAnswers({ url: URL_OF_FILE, size: 3 });
    const stop = new AbortController();
    stop.abort();
    await expect(readLocalFile('/p/a.jpg', stop.signal, () => answered(200, ''))).rejects.toThrow(
      /^Upload cancelled$/,
    );
    expect(calls).toEqual([]);
  });

  it('is cancelled while the bytes are on their way', async () => {
    bridgeAnswers({ url: URL_OF_FILE, size: 3 });
    const stop = new AbortController();
    const fetcher: Fetcher = (_url, init) =>
      new Promise((_resolve, reject) => {
        init.signal?.addEventListener('abort', () =>
          reject(new DOMException('The operation was aborted.', 'AbortError')),
        );
        stop.abort();
      });
    await expect(readLocalFile('/p/a.jpg', stop.signal, fetcher)).rejects.toThrow(
      /^Upload cancelled$/,
    );
  });

  it("is how the page's sync runs read files", async () => {
    bridgeAnswers({ url: URL_OF_FILE, size: 1 });
    const fetched: string[] = [];
    vi.stubGlobal('fetch', (url: string) => {
      fetched.push(url);
      return answered(200, new Uint8Array([42]));
    });
    const blob = await pageSyncHost.readFile('/p/a.jpg');
    expect(await bytesOf(blob)).toEqual([42]);
    expect(calls).toEqual([['open_file_for_page', { path: '/p/a.jpg' }]]);
    expect(fetched).toEqual([URL_OF_FILE]);
  });
});
