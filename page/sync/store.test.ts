import { describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../stores/memory-storage';
import { NEW_JOB, fakeWorld, localFile, type FakeWorldOptions } from './fake-deps';
import { STORED_LOG_LINES } from './job-log';
import { SAVE_DELAY_MS, SYNC_JOBS_KEY } from '../stores/sync-jobs-storage';
import { createSyncJobsStore } from './store';
import type { FileEnd, SyncJob } from './types';

const JOB: SyncJob = { id: '42', ...NEW_JOB };

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((settle) => {
    resolve = settle;
  });
  return { promise, resolve };
}

// A storage that counts writes and can be made to refuse them.
function countingStorage(initial: Record<string, string> = {}) {
  const inner = memoryStorage(initial);
  const state = { writes: 0, refuse: false };
  const storage: Storage = {
    ...inner,
    get length() {
      return inner.length;
    },
    getItem: (key) => inner.getItem(key),
    setItem: (key, value) => {
      if (state.refuse)
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      state.writes += 1;
      inner.setItem(key, value);
    },
  };
  return { storage, state };
}

function storedJobs(storage: Storage): (SyncJob & { log: string[]; logDropped?: number })[] {
  return JSON.parse(storage.getItem(SYNC_JOBS_KEY) ?? 'null') as never;
}

function setUp(options: FakeWorldOptions, storage: Storage = memoryStorage()) {
  const world = fakeWorld(options);
  const store = createSyncJobsStore(storage, world.deps);
  store.addJob(JOB);
  return { world, store, storage };
}

// Uploads that wait until the test lets each one end.
function heldUploads() {
  const waiting: ((end: FileEnd) => void)[] = [];
  return {
    waiting,
    send: () => {
      const end = deferred<FileEnd>();
      waiting.push(end.resolve);
      return end.promise;
    },
  };
}

const uploaded: FileEnd = { outcome: 'uploaded', image: null };

describe('storage writes during a run', () => {
  it('writes the start at once, coalesces lines and counters, and flushes at the end', async () => {
    const { storage, state } = countingStorage();
    const held = heldUploads();
    const { world, store } = setUp(
      { scan: [localFile('a.jpg'), localFile('b.jpg')], send: held.send },
      storage,
    );
    const run = store.runSync(JOB.id, 'tok');
    expect(storedJobs(storage)[0]).toMatchObject({ status: 'syncing', log: [] });
    const writesAtStart = state.writes;

    await vi.waitFor(() => expect(held.waiting).toHaveLength(1));
    // Everything so far is in memory and published, but waits for one timer to be stored.
    expect(store.logOf(JOB.id).value.length).toBe(6);
    expect(state.writes).toBe(writesAtStart);
    expect(world.timers.map((timer) => timer.delayMs)).toEqual([SAVE_DELAY_MS]);
    world.runTimers();
    expect(state.writes).toBe(writesAtStart + 1);
    expect(storedJobs(storage)[0]?.log).toHaveLength(6);

    held.waiting[0]?.(uploaded);
    await vi.waitFor(() => expect(held.waiting).toHaveLength(2));
    await vi.waitFor(() => expect(world.timers).toHaveLength(1));
    held.waiting[1]?.(uploaded);
    await run;

    const stored = storedJobs(storage)[0];
    expect(stored).toMatchObject({ status: 'idle', syncedCount: 2, fileCount: 2 });
    expect(stored?.log).toEqual(store.logOf(JOB.id).value.lines);
    expect(world.timers.every((timer) => timer.cancelled)).toBe(true);
  });

  it('flushes pending changes on request and writes nothing when none are pending', async () => {
    const { storage, state } = countingStorage();
    const held = heldUploads();
    const { store } = setUp({ scan: [localFile('a.jpg')], send: held.send }, storage);
    void store.runSync(JOB.id, 'tok');
    await vi.waitFor(() => expect(held.waiting).toHaveLength(1));
    const before = state.writes;
    store.flush();
    store.flush();
    expect(state.writes).toBe(before + 1);
    expect(storedJobs(storage)[0]?.log.at(-1)).toContain('Checking existing folders...');
  });

  it('goes on when storage refuses writes, marks the job, and clears the mark once stored', async () => {
    const { storage, state } = countingStorage();
    const { world, store } = setUp({ scan: [localFile('a.jpg'), localFile('b.jpg')] }, storage);
    state.refuse = true;
    await store.runSync(JOB.id, 'tok');
    expect(store.jobs.value[0]).toMatchObject({ status: 'idle', syncedCount: 2 });
    expect(world.sent).toHaveLength(2);
    expect(store.logOf(JOB.id).value.lines.at(-1)).toContain('Sync complete: 2 uploaded, 0 failed');
    expect([...store.unsaved.value]).toEqual([JOB.id]);
    expect(storedJobs(storage)[0]).toMatchObject({ status: 'idle', log: [] });

    state.refuse = false;
    store.updateJob(JOB.id, { folderName: 'Renamed' });
    expect(store.unsaved.value.size).toBe(0);
    expect(storedJobs(storage)[0]).toMatchObject({ folderName: 'Renamed', syncedCount: 2 });
  });
});

describe('one run per job', () => {
  it('ignores runSync of a job that is running and allows it again afterwards', async () => {
    const scan = deferred<void>();
    let scans = 0;
    const { world, store } = setUp({
      scan: [localFile('a.jpg')],
      beforeScan: async () => {
        scans += 1;
        if (scans === 1) await scan.promise;
      },
    });
    const first = store.runSync(JOB.id, 'tok');
    expect(store.running.value.has(JOB.id)).toBe(true);
    await vi.waitFor(() => expect(scans).toBe(1));
    await store.runSync(JOB.id, 'tok');
    expect(scans).toBe(1);

    scan.resolve();
    await first;
    expect(store.running.value.size).toBe(0);
    expect(world.sent).toHaveLength(1);
    await store.runSync(JOB.id, 'tok');
    expect(scans).toBe(2);
    expect(world.sent).toHaveLength(2);
  });

  it('reports the running file and the counts while a run goes on', async () => {
    const held = heldUploads();
    const { store } = setUp({
      scan: [localFile('a.jpg'), localFile('b.jpg'), localFile('c.jpg')],
      send: held.send,
    });
    void store.runSync(JOB.id, 'tok');
    await vi.waitFor(() => expect(held.waiting).toHaveLength(1));
    held.waiting[0]?.({ outcome: 'refused', reason: 'unknown error' });
    await vi.waitFor(() => expect(held.waiting).toHaveLength(2));
    expect(store.running.value.get(JOB.id)).toEqual({
      folderName: 'Photos',
      total: 3,
      uploaded: 0,
      failed: 1,
      sending: ['b.jpg'],
    });
  });
});

describe('the stored log is bounded', () => {
  const FILES = Array.from({ length: STORED_LOG_LINES }, (_, index) => localFile(`${index}.jpg`));
  // Six lines before the uploads, two per file, one at the end.
  const LINES = 6 + 2 * FILES.length + 1;

  // The host tells of many files at a time, and their lines are added in one go.
  it('keeps the newest lines in storage and counts the dropped ones', async () => {
    const { store, storage } = setUp({ scan: FILES });
    await store.runSync(JOB.id, 'tok');
    const stored = storedJobs(storage)[0];
    expect(stored?.log).toHaveLength(STORED_LOG_LINES);
    expect(stored?.logDropped).toBe(LINES - STORED_LOG_LINES);
    expect(stored?.log.at(-1)).toContain(`Sync complete: ${FILES.length} uploaded, 0 failed`);
    expect(store.logOf(JOB.id).value.length).toBeLessThan(2 * STORED_LOG_LINES);

    const reloaded = createSyncJobsStore(storage, fakeWorld().deps);
    const log = reloaded.logOf(JOB.id).value;
    expect(log.lines).toEqual(stored?.log);
    expect(log.dropped).toBe(LINES - STORED_LOG_LINES);
  });

  it('holds the whole run while it is watched, and lets go when watching stops', async () => {
    const { store, storage } = setUp({ scan: FILES });
    const stopWatching = store.watchLog(JOB.id);
    await store.runSync(JOB.id, 'tok');
    const whole = store.logOf(JOB.id).value;
    expect(whole.length).toBe(LINES);
    expect(whole.dropped).toBe(0);
    expect(whole.lines[0]).toContain('Starting sync for folder');
    expect(storedJobs(storage)[0]?.log).toHaveLength(STORED_LOG_LINES);

    stopWatching();
    const trimmed = store.logOf(JOB.id).value;
    expect(trimmed.length).toBe(STORED_LOG_LINES);
    expect(trimmed.dropped).toBe(LINES - STORED_LOG_LINES);
    // A snapshot handed out before keeps its lines.
    expect(whole.lines[0]).toContain('Starting sync for folder');
  });
});

describe('loading and changing jobs', () => {
  it('takes stored records as they are, "syncing" included, and keeps unknown keys', () => {
    const record = {
      ...JOB,
      status: 'syncing',
      log: ['[1:00:00 PM] Scanning folder...'],
      extra: 1,
    };
    const storage = memoryStorage({ [SYNC_JOBS_KEY]: JSON.stringify([record, 'junk']) });
    const store = createSyncJobsStore(storage, fakeWorld().deps);
    expect(store.jobs.value).toEqual([{ ...JOB, status: 'syncing', extra: 1 }]);
    expect(store.logOf(JOB.id).value.lines).toEqual(record.log);
    store.updateJob(JOB.id, { status: 'idle' });
    expect(storedJobs(storage)).toEqual([{ ...record, status: 'idle' }]);
  });

  it('adds with an empty log, updates only the named fields, removes by id', () => {
    const storage = memoryStorage();
    const store = createSyncJobsStore(storage, fakeWorld().deps);
    const other = { ...JOB, id: '43', folderName: 'Other' };
    store.addJob({ ...JOB, log: ['stale'] });
    store.addJob(other);
    store.updateJob(JOB.id, { syncedCount: 3 });
    store.updateJob('missing', { syncedCount: 9 });
    expect(store.jobs.value).toEqual([{ ...JOB, syncedCount: 3 }, other]);
    expect(storedJobs(storage)).toEqual([
      { ...JOB, syncedCount: 3, log: [] },
      { ...other, log: [] },
    ]);
    store.removeJob('missing');
    store.removeJob(JOB.id);
    expect(storedJobs(storage)).toEqual([{ ...other, log: [] }]);
  });
});

describe('log entries', () => {
  it('are one line each, whatever a file name or a failure text holds', async () => {
    const { store, world } = setUp({
      scan: [localFile('two\nlines.jpg')],
      send: async () => ({ outcome: 'failed', reason: 'Server error (502)\r\n\tgateway' }),
    });
    await store.runSync(JOB.id, 'tok');
    const lines = store.logOf(JOB.id).value.lines;
    expect(lines).toContain(
      '[9:05:07 AM] Error uploading two lines.jpg: Server error (502) gateway',
    );
    expect(lines.filter((line) => /[\r\n\t]/.test(line))).toEqual([]);
    expect(world.console.filter((line) => /[\r\n\t]/.test(line))).toEqual([]);
  });
});
