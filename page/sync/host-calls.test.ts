import { afterEach, describe, expect, it } from 'vitest';
import { createFolder, createFolders } from './host-album';
import { linkAndScan, scanFolder, scanSyncFiles } from './host-records';
import { sendFilesThroughHost } from './host-upload';
import type { HostRunNews } from './types';

// A host that answers every call with `answer`.
function hostAnswering(answer: unknown) {
  window.__TAVRIN_BRIDGE__ = { invoke: () => Promise.resolve(answer) };
}

afterEach(() => {
  delete window.__TAVRIN_BRIDGE__;
});

const news = (ended: unknown[], extra: Record<string, unknown> = {}) => ({
  ended,
  running: [3],
  done: true,
  ...extra,
});

async function newsOfOneRun(answer: unknown): Promise<HostRunNews[]> {
  window.__TAVRIN_BRIDGE__ = {
    invoke: (cmd) => Promise.resolve(cmd === 'next_sync_uploads' ? answer : null),
  };
  const all: HostRunNews[] = [];
  const parts = (async function* () {})();
  for await (const told of sendFilesThroughHost(
    parts,
    { token: 't', parallel: 1 },
    new AbortController().signal,
  )) {
    all.push(told);
  }
  return all;
}

describe('reading the news of a host run', () => {
  it('reads each form of a file’s end as the host writes it', async () => {
    const ended = [
      { index: 0, outcome: 'uploaded', image: 'abc' },
      { index: 1, outcome: 'uploaded', image: null, recordFailure: 'disk I/O error' },
      { index: 2, outcome: 'refused', reason: 'Duplicated upload' },
      { index: 3, outcome: 'failed', reason: 'Upload failed' },
      { index: 4, outcome: 'unreadable', reason: 'Failed to read file /p/a.png: gone' },
      { index: 5, outcome: 'cancelled' },
    ];
    await expect(newsOfOneRun(news(ended))).resolves.toEqual([news(ended)]);
  });

  it.each([
    ['not a record', 'news'],
    ['no list of ends', { running: [], done: true }],
    ['no done', { ended: [], running: [] }],
    ['a running entry that is no index', news([], { running: ['a.png'] })],
    ['an end without an index', news([{ outcome: 'cancelled' }])],
    ['a negative index', news([{ index: -1, outcome: 'cancelled' }])],
    ['an unknown outcome', news([{ index: 0, outcome: 'lost' }])],
    ['a failure without its reason', news([{ index: 0, outcome: 'failed' }])],
    ['a reason that is no text', news([{ index: 0, outcome: 'refused', reason: 403 }])],
  ])('is unreadable with %s', async (_name, answer) => {
    await expect(newsOfOneRun(answer)).rejects.toThrow('The news of the run could not be read');
  });
});

describe('reading a scan', () => {
  const file = {
    path: '/p/a/b.png',
    filename: 'b.png',
    relative_dir: 'a',
    modified_at: '1700000000',
    size: 3,
  };

  it('reads the files and the counts', async () => {
    hostAnswering([file]);
    await expect(scanFolder('/p')).resolves.toEqual([file]);
    const plan = { scanned: 4, unchanged: 3, files: [file] };
    hostAnswering(plan);
    await expect(scanSyncFiles(1, 'all')).resolves.toEqual(plan);
    hostAnswering({ jobId: 7, plan });
    await expect(linkAndScan('/p', 'alb', 'F', 'changed')).resolves.toEqual({ jobId: 7, plan });
  });

  it.each([
    ['not a list', { files: [file] }],
    ['a file without its name', [{ ...file, filename: undefined }]],
    ['a size as text', [{ ...file, size: '3' }]],
    ['a time as a number', [{ ...file, modified_at: 1700000000 }]],
  ])('is unreadable with %s', async (_name, answer) => {
    hostAnswering(answer);
    await expect(scanFolder('/p')).rejects.toThrow('The scan could not be read');
    hostAnswering({ scanned: 1, unchanged: 0, files: answer });
    await expect(scanSyncFiles(1, 'all')).rejects.toThrow('The scan could not be read');
  });

  it.each([
    ['without its counts', { jobId: 7, plan: { scanned: 1, files: [file] } }],
    ['without its job', { plan: { scanned: 1, unchanged: 0, files: [file] } }],
  ])('is unreadable %s', async (_name, answer) => {
    hostAnswering(answer);
    await expect(linkAndScan('/p', 'alb', 'F', 'all')).rejects.toThrow(
      'The scan could not be read',
    );
  });
});

describe('the folders the host made', () => {
  it('gives the new folder’s id, or null when the service named none', async () => {
    hostAnswering({ id: '41' });
    await expect(createFolder('t', 'F', '7', '7')).resolves.toBe('41');
    hostAnswering({ id: null });
    await expect(createFolder('t', 'F', '7', '7')).resolves.toBeNull();
  });

  it('gives an entry for each name; one left out or failed without a text counts as failed', async () => {
    hostAnswering([{ id: '1' }, { failure: 'Server error (502)' }, { failure: '' }]);
    await expect(createFolders('t', ['A', 'B', 'C', 'D'], '7', '7')).resolves.toEqual([
      { id: '1' },
      { failure: 'Server error (502)' },
      { failure: 'Request failed' },
      { failure: 'Request failed' },
    ]);
  });
});
