import { describe, expect, it } from 'vitest';
import { readLocalFiles, readRunNews, readSyncPlan } from './host-answers';

const news = (ended: unknown[], extra: Record<string, unknown> = {}) => ({
  ended,
  running: [3],
  done: false,
  ...extra,
});

describe('reading the news of a host run', () => {
  it('reads each form of a file’s end as the host writes it', () => {
    const ended = [
      { index: 0, outcome: 'uploaded', image: 'abc' },
      { index: 1, outcome: 'uploaded', image: null, recordFailure: 'disk I/O error' },
      { index: 2, outcome: 'refused', reason: 'Duplicated upload' },
      { index: 3, outcome: 'failed', reason: 'Upload failed' },
      { index: 4, outcome: 'unreadable', reason: 'Failed to read file /p/a.png: gone' },
      { index: 5, outcome: 'cancelled' },
    ];
    expect(readRunNews(news(ended))).toEqual(news(ended));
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
  ])('is unreadable with %s', (_name, answer) => {
    expect(readRunNews(answer)).toBeNull();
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

  it('reads the files and the counts', () => {
    expect(readLocalFiles([file])).toEqual([file]);
    const plan = { scanned: 4, unchanged: 3, files: [file] };
    expect(readSyncPlan(plan)).toEqual(plan);
  });

  it.each([
    ['not a list', { files: [file] }],
    ['a file without its name', [{ ...file, filename: undefined }]],
    ['a size as text', [{ ...file, size: '3' }]],
    ['a time as a number', [{ ...file, modified_at: 1700000000 }]],
  ])('is unreadable with %s', (_name, answer) => {
    expect(readLocalFiles(answer)).toBeNull();
    expect(readSyncPlan({ scanned: 1, unchanged: 0, files: answer })).toBeNull();
  });

  it('is unreadable without its counts', () => {
    expect(readSyncPlan({ scanned: 1, files: [file] })).toBeNull();
  });
});
