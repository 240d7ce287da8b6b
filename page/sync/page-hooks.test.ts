import { signal } from '@preact/signals';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { readFileBytes, scanFolder } from './bridge-files';
import { localFile, readBlob } from './fake-deps';
import { flushWhenHidden } from './flush-on-hide';
import type { RunProgress } from './types';
import { followRunsInTitle, progressTitle } from './window-title';

const run = (total: number, uploaded: number, failed: number): RunProgress => ({
  folderName: 'F',
  total,
  uploaded,
  failed,
  current: '',
});

describe('window title during runs', () => {
  it.each([
    [[run(0, 0, 0)], 'Syncing – Tavrin'],
    [[run(100, 40, 0)], 'Syncing 40/100 – Tavrin'],
    [[run(100, 40, 2), run(10, 1, 1)], 'Syncing 44/110 (3 failed) – Tavrin'],
  ])('%j reads %s', (runs, title) => {
    expect(progressTitle('Tavrin', runs)).toBe(title);
  });

  it('follows the runs and gives the page its title back after the last one', async () => {
    document.title = 'Tavrin Desktop';
    const running = signal<ReadonlyMap<string, RunProgress>>(new Map());
    const stop = followRunsInTitle(running, document);
    running.value = new Map([['1', run(10, 3, 0)]]);
    expect(document.title).toBe('Syncing 3/10 – Tavrin Desktop');
    // Later numbers follow at a calmer pace, the latest always shown.
    running.value = new Map([['1', run(10, 4, 0)]]);
    running.value = new Map([['1', run(10, 5, 0)]]);
    await vi.waitFor(() => expect(document.title).toBe('Syncing 5/10 – Tavrin Desktop'));
    running.value = new Map();
    await vi.waitFor(() => expect(document.title).toBe('Tavrin Desktop'));
    stop();
  });
});

describe('flushing when the page goes away', () => {
  it.each([
    ['pagehide on the window', () => window.dispatchEvent(new Event('pagehide')), 'visible', 1],
    ['hidden', () => document.dispatchEvent(new Event('visibilitychange')), 'hidden', 1],
    ['shown again', () => document.dispatchEvent(new Event('visibilitychange')), 'visible', 0],
  ])('%s', (_name, fire, visibility, flushes) => {
    Object.defineProperty(document, 'visibilityState', { value: visibility, configurable: true });
    let count = 0;
    const stop = flushWhenHidden(() => (count += 1), window, document);
    fire();
    stop();
    fire();
    expect(count).toBe(flushes);
  });
});

describe('files through the bridge', () => {
  const calls: [string, Record<string, unknown>][] = [];
  const answer = (value: unknown) => {
    window.__TAVRIN_BRIDGE__ = {
      invoke: (cmd, args) => {
        calls.push([cmd, args]);
        return value instanceof Error ? Promise.reject(value.message) : Promise.resolve(value);
      },
    };
  };
  afterEach(() => {
    delete window.__TAVRIN_BRIDGE__;
    calls.length = 0;
  });

  it('turns the byte values of read_file into bytes', async () => {
    answer([0, 255, 97]);
    const bytes = await readFileBytes('/p/a.jpg');
    expect(bytes).toBeInstanceOf(Blob);
    expect([...new Uint8Array(await readBlob(bytes))]).toEqual([0, 255, 97]);
    expect(calls).toEqual([['read_file', { path: '/p/a.jpg' }]]);
  });

  it('a stopped read fails as a cancelled upload, before or after the host answers', async () => {
    const stopped = new AbortController();
    stopped.abort();
    answer([1]);
    await expect(readFileBytes('/p/a.jpg', stopped.signal)).rejects.toThrow('Upload cancelled');
    expect(calls).toEqual([]);
    const stopping = new AbortController();
    const reading = readFileBytes('/p/a.jpg', stopping.signal);
    stopping.abort();
    await expect(reading).rejects.toThrow('Upload cancelled');
  });

  it('hands on the scan records and the failure text as it is', async () => {
    answer([localFile('a.jpg')]);
    await expect(scanFolder('/p')).resolves.toEqual([localFile('a.jpg')]);
    expect(calls).toEqual([['scan_folder', { path: '/p' }]]);
    answer(new Error('Directory does not exist: /p'));
    await expect(scanFolder('/p')).rejects.toBe('Directory does not exist: /p');
  });
});
