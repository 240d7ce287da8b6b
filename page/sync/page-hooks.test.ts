import { signal } from '@preact/signals';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { localFile } from './fake-deps';
import { askBeforeClosingWhileRunning, SYNC_CLOSE_QUESTION } from './close-question';
import { flushWhenHidden } from './flush-on-hide';
import { albumFolders, createFolder, createFolders } from './host-album';
import { linkAndScan, scanFolder } from './host-records';
import type { RunProgress } from './types';
import { followRunsInTitle, progressTitle } from './window-title';

const run = (total: number, uploaded: number, failed: number): RunProgress => ({
  folderName: 'F',
  total,
  uploaded,
  failed,
  sending: [],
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

describe('closing the window while runs go on', () => {
  it('asks while any run goes on, telling the host only of changes', () => {
    const running = signal<ReadonlyMap<string, RunProgress>>(new Map());
    const told: (string | null)[] = [];
    const stop = askBeforeClosingWhileRunning(running, (question) => {
      told.push(question);
      return Promise.reject(new Error('no host'));
    });
    running.value = new Map([['1', run(0, 0, 0)]]);
    running.value = new Map([['1', run(10, 3, 0)]]);
    running.value = new Map([
      ['1', run(10, 3, 0)],
      ['2', run(0, 0, 0)],
    ]);
    running.value = new Map([['2', run(0, 0, 0)]]);
    running.value = new Map();
    stop();
    running.value = new Map([['1', run(0, 0, 0)]]);
    expect(told).toEqual([SYNC_CLOSE_QUESTION, null]);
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

  it('hands on the scan records and the failure text as it is', async () => {
    answer([localFile('a.jpg')]);
    await expect(scanFolder('/p')).resolves.toEqual([localFile('a.jpg')]);
    expect(calls).toEqual([['scan_folder', { path: '/p' }]]);
    answer(new Error('Directory does not exist: /p'));
    await expect(scanFolder('/p')).rejects.toBe('Directory does not exist: /p');
    answer([{ path: '/x' }]);
    await expect(scanFolder('/p')).rejects.toThrow('The scan could not be read');
  });

  it('reads the linked job and its scan in one answer', async () => {
    const plan = { scanned: 2, unchanged: 1, files: [localFile('a.jpg')] };
    answer({ jobId: 7, plan });
    await expect(linkAndScan('/p', 'alb', 'P', 'changed')).resolves.toEqual({ jobId: 7, plan });
    expect(calls).toEqual([
      [
        'link_and_scan_sync_files',
        { localPath: '/p', albumId: 'alb', folderName: 'P', only: 'changed' },
      ],
    ]);
    answer({ jobId: '7', plan });
    await expect(linkAndScan('/p', 'alb', 'P', 'changed')).rejects.toThrow(
      'The scan could not be read',
    );
  });

  it('makes the album calls through the host with the arguments the host reads', async () => {
    answer([
      { id: '7', name: '2024' },
      { id: 8, name: 'a number' },
      { id: '9', name: null },
      'junk',
    ]);
    await expect(albumFolders('tok', '7', 1, 50)).resolves.toEqual([{ id: '7', name: '2024' }]);
    answer(null);
    await expect(albumFolders('tok', '7', 1, 50)).resolves.toBeNull();
    answer({ id: 'f-1' });
    await expect(createFolder('tok', 'Trip', '7', '9')).resolves.toBe('f-1');
    answer({ id: null });
    await expect(createFolder('tok', 'Trip', '7', '9')).resolves.toBeNull();
    expect(calls.slice(0, 3)).toEqual([
      ['view_sync_album', { token: 'tok', albumId: '7', page: 1, limit: 50 }],
      ['view_sync_album', { token: 'tok', albumId: '7', page: 1, limit: 50 }],
      ['create_sync_folder', { token: 'tok', name: 'Trip', mainAlbumId: '7', parentId: '9' }],
    ]);
    answer(new Error('Request failed'));
    await expect(createFolder('tok', 'Trip', '7', '7')).rejects.toBe('Request failed');
  });

  it('reads the folders made at once one by one, an entry it cannot read as failed', async () => {
    answer([{ id: 'f-a' }, { failure: 'Server error (502): x' }, { id: null }, 7]);
    await expect(createFolders('tok', ['a', 'b', 'c', 'd', 'e'], '7', '9')).resolves.toEqual([
      { id: 'f-a' },
      { failure: 'Server error (502): x' },
      { id: null },
      { failure: 'Request failed' },
      { failure: 'Request failed' },
    ]);
    expect(calls.at(-1)).toEqual([
      'create_sync_folders',
      { token: 'tok', names: ['a', 'b', 'c', 'd', 'e'], mainAlbumId: '7', parentId: '9' },
    ]);
    answer(new Error('Request failed'));
    await expect(createFolders('tok', ['a'], '7', '9')).rejects.toBe('Request failed');
  });
});
