import { describe, expect, it, vi } from 'vitest';
import { memoryStorage } from '../stores/memory-storage';
import { deferred } from '../testing/deferred';
import {
  FOLDER,
  NEW_JOB,
  TIME_OF_DAY,
  fakeWorld,
  localFile,
  type FakeWorldOptions,
} from './fake-deps';
import { DEFAULT_JOB_OPTIONS, jobOptions, optionFields } from './job-options';
import { createSyncJobsStore, type SyncJobsStore } from './store';
import { SYNC_JOBS_KEY, loadStoredJobs } from '../stores/sync-jobs-storage';
import type { AlbumFolderRef, FileEnd, HostRunFile, LocalFile, SyncJob } from './types';

const JOB: SyncJob = { id: '5', ...NEW_JOB };

function setUp(options: FakeWorldOptions, job: Partial<SyncJob> = {}) {
  const world = fakeWorld(options);
  const storage = memoryStorage();
  const store = createSyncJobsStore(storage, world.deps);
  store.addJob({ ...JOB, ...job });
  return { world, storage, store };
}

function messages(store: SyncJobsStore, id = JOB.id): string[] {
  const { lines, length } = store.logOf(id).value;
  return lines.slice(0, length).map((line) => line.slice(`[${TIME_OF_DAY}] `.length));
}

const job = (store: SyncJobsStore, id = JOB.id) => store.jobs.value.find((j) => j.id === id);

// Waits until the uploads held are these, in the order they began.
const heldAre = (held: Map<string, unknown>, names: string[]) =>
  vi.waitFor(() => expect([...held.keys()]).toEqual(names));

describe('job options', () => {
  it.each([
    ['a record stored before options existed', {}, DEFAULT_JOB_OPTIONS],
    [
      'both set',
      { skipUnchanged: true, parallelUploads: 4 },
      { skipUnchanged: true, parallelUploads: 4 },
    ],
    ['too many uploads', { parallelUploads: 20 }, { skipUnchanged: false, parallelUploads: 8 }],
    ['too few uploads', { parallelUploads: 0 }, { skipUnchanged: false, parallelUploads: 1 }],
    ['a fraction', { parallelUploads: 2.5 }, { skipUnchanged: false, parallelUploads: 1 }],
    ['texts', { parallelUploads: '3', skipUnchanged: 'true' }, DEFAULT_JOB_OPTIONS],
  ])('reads %s', (_name, stored, options) => {
    const storage = memoryStorage({
      [SYNC_JOBS_KEY]: JSON.stringify([{ ...JOB, ...stored, log: [] }]),
    });
    const [loaded] = loadStoredJobs(storage);
    expect(loaded && jobOptions(loaded.job)).toEqual(options);
  });

  it('a plain job stores no option keys, so its record is what it always was', () => {
    expect(optionFields(DEFAULT_JOB_OPTIONS)).toEqual({});
    expect(optionFields({ skipUnchanged: true, parallelUploads: 3 })).toEqual({
      skipUnchanged: true,
      parallelUploads: 3,
    });
  });
});

const file = (relative: string, size = 3, modified = '1700000000'): LocalFile => ({
  ...localFile(relative),
  size,
  modified_at: modified,
});

describe('skipping unchanged files', () => {
  const first = [file('a.jpg'), file('b.jpg'), file('sub/c.jpg')];
  it.each([
    ['the same files', first, [], 3],
    ['a changed size', [file('a.jpg', 4), file('b.jpg'), file('sub/c.jpg')], ['a.jpg'], 2],
    [
      'a changed time',
      [file('a.jpg'), file('b.jpg', 3, '1700000001'), file('sub/c.jpg')],
      ['b.jpg'],
      2,
    ],
    ['a new file', [...first, file('d.jpg')], ['d.jpg'], 3],
    [
      'a renamed file',
      [file('a.jpg'), file('b-renamed.jpg'), file('sub/c.jpg')],
      ['b-renamed.jpg'],
      2,
    ],
    ['a removed file', [file('a.jpg'), file('sub/c.jpg')], [], 2],
  ])('a second run over %s sends only what changed', async (_name, scan, sent, skipped) => {
    const { world, store } = setUp({ scan: first }, { skipUnchanged: true });
    await store.runSync(JOB.id, 'tok');
    expect(world.sent.map((f) => f.name)).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    expect(messages(store)).toContain('Skipped 0 unchanged files');

    world.sent.length = 0;
    world.setScan(scan);
    await store.runSync(JOB.id, 'tok');
    expect(world.sent.map((f) => f.name)).toEqual(sent);
    const log = messages(store);
    expect(log.filter((line) => line.startsWith('Skipped '))).toEqual([
      `Skipped ${skipped} unchanged files`,
    ]);
    expect(log.at(-1)).toBe(`Sync complete: ${sent.length} uploaded, 0 failed`);
    expect(job(store)).toMatchObject({
      status: 'idle',
      fileCount: scan.length,
      syncedCount: scan.length,
      failedCount: 0,
      hostJobId: 7,
    });
    // Nothing is ever deleted on the service: no call but uploads and the album's folders.
    expect(world.scans).toEqual(['changed', 'changed']);
  });

  it('with nothing to send, the run asks nothing of the service', async () => {
    const { world, store } = setUp({ scan: first }, { skipUnchanged: true });
    await store.runSync(JOB.id, 'tok');
    const views = world.albumViews.length;
    world.sent.length = 0;
    await store.runSync(JOB.id, 'tok');
    expect(world.sent).toEqual([]);
    expect(world.albumViews).toHaveLength(views);
    expect(messages(store).slice(-3)).toEqual([
      'Found 3 image files (jpg, png, gif, webp, ico)',
      'Skipped 3 unchanged files',
      'Sync complete: 0 uploaded, 0 failed',
    ]);
  });

  it('records each upload as it succeeds, with what the scan said of the file', async () => {
    const { world, store } = setUp(
      {
        scan: [file('a.jpg', 10, '111'), file('b.jpg', 20, '222')],
        send: async ({ file: f }) =>
          f.filename === 'a.jpg'
            ? { outcome: 'uploaded', image: 'abc1234' }
            : { outcome: 'refused', reason: 'Too big' },
      },
      { skipUnchanged: true },
    );
    await store.runSync(JOB.id, 'tok');
    expect(Object.fromEntries(world.records)).toEqual({
      [`${FOLDER}/a.jpg`]: {
        size: 10,
        modified_at: '111',
        status: 'synced',
        outcome: { status: 'synced', remoteId: 'abc1234' },
      },
      [`${FOLDER}/b.jpg`]: {
        size: 20,
        modified_at: '222',
        status: 'failed',
        outcome: { status: 'failed', error: 'Too big' },
      },
    });
  });

  it('without the host records an incremental run does not start; a plain run goes on', async () => {
    const linkFails = {
      linkJob: () => Promise.reject('Database not initialized'),
      scan: first,
    };
    const incremental = setUp(linkFails, { skipUnchanged: true });
    await incremental.store.runSync(JOB.id, 'tok');
    expect(incremental.world.sent).toEqual([]);
    expect(job(incremental.store)).toMatchObject({
      status: 'error',
      error: 'Scan failed: Database not initialized',
    });

    const plain = setUp(linkFails);
    await plain.store.runSync(JOB.id, 'tok');
    expect(plain.world.sent).toHaveLength(3);
    expect(job(plain.store)?.status).toBe('idle');
    expect(messages(plain.store).at(-1)).toBe('Sync complete: 3 uploaded, 0 failed');
  });

  it('links and scans in one call', async () => {
    const { world, store } = setUp({ scan: first }, { skipUnchanged: true });
    world.deps.host.linkJob = () => Promise.reject('linked one by one');
    world.deps.host.scanSyncFiles = () => Promise.reject('scanned one by one');
    await store.runSync(JOB.id, 'tok');
    expect(world.sent).toHaveLength(3);
    expect(job(store)).toMatchObject({ status: 'idle', hostJobId: 7 });
  });

  it('a record that cannot be written is said, and the run goes on', async () => {
    const { world, store } = setUp(
      {
        scan: [file('a.jpg'), file('b.jpg')],
        recordFile: (f) =>
          f.filename === 'a.jpg' ? Promise.reject('disk I/O error') : Promise.resolve(),
      },
      { skipUnchanged: true },
    );
    await store.runSync(JOB.id, 'tok');
    expect(world.sent).toHaveLength(2);
    expect(messages(store)).toContain('Warning: Could not record a.jpg: disk I/O error');
    expect(messages(store).at(-1)).toBe('Sync complete: 2 uploaded, 0 failed');
  });
});

// Uploads that end only when the test says so, keyed by file name.
function heldUploads() {
  const held = new Map<string, ReturnType<typeof deferred<FileEnd>>>();
  let inFlight = 0;
  let most = 0;
  return {
    held,
    most: () => most,
    send: ({ file: f }: HostRunFile) => {
      const end = deferred<FileEnd>();
      held.set(f.filename, end);
      inFlight += 1;
      most = Math.max(most, inFlight);
      return end.promise.finally(() => {
        inFlight -= 1;
      });
    },
  };
}

// Folder makings the test answers itself, by folder name, with the new folder's id.
function heldFolders() {
  const made = new Map<string, ReturnType<typeof deferred<string | null>>>();
  return {
    made,
    createFolder: (name: string) => {
      const answer = deferred<string | null>();
      made.set(name, answer);
      return answer.promise;
    },
  };
}

const ok = (name: string): FileEnd => ({ outcome: 'uploaded', image: name });

describe('parallel uploads', () => {
  it('a slow file and a failing one never hold up the others; each file’s lines stay together', async () => {
    const uploads = heldUploads();
    const names = ['slow.jpg', 'bad.jpg', 'f1.jpg', 'f2.jpg', 'f3.jpg'];
    const { world, store } = setUp(
      { scan: names.map((n) => file(n)), send: uploads.send },
      { parallelUploads: 3 },
    );
    const run = store.runSync(JOB.id, 'tok');
    await heldAre(uploads.held, ['slow.jpg', 'bad.jpg', 'f1.jpg']);
    uploads.held.get('bad.jpg')?.resolve({ outcome: 'failed', reason: 'Upload failed' });
    await heldAre(uploads.held, ['slow.jpg', 'bad.jpg', 'f1.jpg', 'f2.jpg']);
    // Every file on its way is named, not just the first.
    await vi.waitFor(() =>
      expect(store.running.value.get(JOB.id)?.sending).toEqual(
        expect.arrayContaining(['slow.jpg', 'f1.jpg']),
      ),
    );
    uploads.held.get('f1.jpg')?.resolve(ok('n1'));
    await heldAre(uploads.held, ['slow.jpg', 'bad.jpg', 'f1.jpg', 'f2.jpg', 'f3.jpg']);
    uploads.held.get('f2.jpg')?.resolve(ok('n2'));
    uploads.held.get('f3.jpg')?.resolve(ok('n3'));
    // Everything else is done while the slow one is still on its way.
    await vi.waitFor(() =>
      expect(store.running.value.get(JOB.id)).toMatchObject({
        uploaded: 3,
        failed: 1,
        sending: ['slow.jpg'],
      }),
    );
    uploads.held.get('slow.jpg')?.resolve(ok('n0'));
    await run;

    expect(uploads.most()).toBe(3);
    expect(world.sent.map((f) => f.name)).toEqual(names);
    expect(messages(store).slice(-11)).toEqual([
      'Uploading bad.jpg → (root)',
      'Error uploading bad.jpg: Upload failed',
      'Uploading f1.jpg → (root)',
      'Uploaded f1.jpg',
      'Uploading f2.jpg → (root)',
      'Uploaded f2.jpg',
      'Uploading f3.jpg → (root)',
      'Uploaded f3.jpg',
      'Uploading slow.jpg → (root)',
      'Uploaded slow.jpg',
      'Sync complete: 4 uploaded, 1 failed',
    ]);
    expect(job(store)).toMatchObject({ syncedCount: 4, failedCount: 1, fileCount: 5 });
  });

  it('images whose folder is there go while new folders are made', async () => {
    const uploads = heldUploads();
    const { made, createFolder } = heldFolders();
    const { world, store } = setUp(
      {
        scan: ['a.jpg', 'new/b.jpg', 'old/c.jpg'].map((n) => file(n)),
        albumFolders: async () => [{ id: 'f-old', name: 'old' }],
        createFolder,
        send: uploads.send,
      },
      { parallelUploads: 3 },
    );
    const run = store.runSync(JOB.id, 'tok');
    await heldAre(uploads.held, ['a.jpg', 'c.jpg']);
    await heldAre(made, ['new']);
    made.get('new')?.resolve('f-new');
    await heldAre(uploads.held, ['a.jpg', 'c.jpg', 'b.jpg']);
    for (const answer of uploads.held.values()) answer.resolve(ok('n'));
    await run;
    expect(world.sent.map((f) => [f.name, f.target])).toEqual([
      ['a.jpg', 'alb'],
      ['c.jpg', 'f-old'],
      ['b.jpg', 'f-new'],
    ]);
    expect(messages(store)).toContain('Uploading b.jpg → new/');
    expect(job(store)).toMatchObject({ status: 'idle', syncedCount: 3 });
  });

  it('several at once, folders are made that many per call, their lines in order', async () => {
    const { made, createFolder } = heldFolders();
    const { world, store } = setUp(
      {
        scan: ['a/1.jpg', 'b/2.jpg', 'old/3.jpg', 'c/4.jpg', 'd/5.jpg'].map((n) => file(n)),
        albumFolders: async () => [{ id: 'f-old', name: 'old' }],
        createFolder,
      },
      { parallelUploads: 2 },
    );
    const run = store.runSync(JOB.id, 'tok');
    await heldAre(made, ['a', 'b']);
    made.get('b')?.resolve('fb');
    made.get('a')?.reject(new Error('Network error'));
    await heldAre(made, ['a', 'b', 'c', 'd']);
    made.get('c')?.resolve(null);
    made.get('d')?.resolve('fd');
    await run;
    expect(world.folderRounds).toEqual([
      ['a', 'b'],
      ['c', 'd'],
    ]);
    // The file whose folder was there went at once; its lines come between.
    const folderLines = messages(store).filter((line) => /[Ff]older "|Creating folder:/.test(line));
    expect(folderLines).toEqual([
      'Creating folder: a',
      'Warning: Failed to create folder "a": Network error',
      'Creating folder: b',
      'Created folder "b" → fb',
      'Folder "old" already exists → f-old',
      'Creating folder: c',
      'Warning: Could not create folder "c", uploading to root',
      'Creating folder: d',
      'Created folder "d" → fd',
    ]);
    expect(world.sent.map((f) => [f.name, f.target])).toEqual([
      ['3.jpg', 'f-old'],
      ['1.jpg', 'alb'],
      ['2.jpg', 'fb'],
      ['4.jpg', 'alb'],
      ['5.jpg', 'fd'],
    ]);
  });

  it('several at once, a stop makes no further folder', async () => {
    const { made, createFolder } = heldFolders();
    const { world, store } = setUp(
      { scan: ['a/1.jpg', 'b/2.jpg', 'c/3.jpg'].map((n) => file(n)), createFolder },
      { parallelUploads: 2 },
    );
    const run = store.runSync(JOB.id, 'tok');
    await heldAre(made, ['a', 'b']);
    store.stopSync(JOB.id);
    for (const answer of made.values()) answer.resolve('f');
    await run;
    expect(world.folderRounds).toEqual([['a', 'b']]);
    expect(world.sent).toEqual([]);
    expect(messages(store).at(-1)).toBe('Sync stopped: 0 uploaded, 0 failed');
    expect(job(store)).toMatchObject({ status: 'idle' });
  });

  it('one at a time, a file starts only after the one before it has ended', async () => {
    const uploads = heldUploads();
    const { store } = setUp({ scan: [file('a.jpg'), file('b.jpg')], send: uploads.send });
    const run = store.runSync(JOB.id, 'tok');
    await heldAre(uploads.held, ['a.jpg']);
    uploads.held.get('a.jpg')?.resolve(ok('n'));
    await heldAre(uploads.held, ['a.jpg', 'b.jpg']);
    uploads.held.get('b.jpg')?.resolve(ok('n'));
    await run;
    expect(uploads.most()).toBe(1);
  });
});

describe('stop', () => {
  it('cancels the files in flight, starts no other, and ends idle with the counts', async () => {
    const uploads = heldUploads();
    const { world, store } = setUp(
      { scan: ['a', 'b', 'c', 'd', 'e'].map((n) => file(`${n}.jpg`)), send: uploads.send },
      { parallelUploads: 2, skipUnchanged: true },
    );
    const run = store.runSync(JOB.id, 'tok');
    await heldAre(uploads.held, ['a.jpg', 'b.jpg']);
    uploads.held.get('a.jpg')?.resolve(ok('na'));
    await heldAre(uploads.held, ['a.jpg', 'b.jpg', 'c.jpg']);
    store.stopSync(JOB.id);
    await run;

    expect(world.sent.map((f) => f.name)).toEqual(['a.jpg', 'b.jpg', 'c.jpg']);
    const log = messages(store);
    expect(log).toContain('Upload cancelled: b.jpg');
    expect(log).toContain('Upload cancelled: c.jpg');
    expect(log.at(-1)).toBe('Sync stopped: 1 uploaded, 0 failed');
    expect(job(store)?.status).toBe('idle');
    expect(store.running.value.size).toBe(0);
    // Cancelled files are not failures: the next run sends them.
    expect([...world.records.keys()]).toEqual([`${FOLDER}/a.jpg`]);
  });

  it('before the uploads begin, nothing is sent', async () => {
    const view = deferred<AlbumFolderRef[] | null>();
    const { world, store } = setUp({
      scan: [file('x/a.jpg')],
      albumFolders: () => view.promise,
    });
    const run = store.runSync(JOB.id, 'tok');
    await vi.waitFor(() => expect(world.albumViews).toHaveLength(1));
    store.stopSync(JOB.id);
    view.resolve([]);
    await run;
    expect(world.sent).toEqual([]);
    expect(world.created).toEqual([]);
    expect(messages(store).at(-1)).toBe('Sync stopped: 0 uploaded, 0 failed');
    expect(job(store)?.status).toBe('idle');
  });

  it('a stop of a job that is not running does nothing', () => {
    const { store } = setUp({});
    store.stopSync(JOB.id);
    store.stopSync('missing');
    expect(job(store)?.status).toBe('idle');
  });
});

describe('retry failed', () => {
  it('sends only the files that failed in the latest run', async () => {
    let failing = new Set(['b.jpg', 'sub/c.jpg']);
    const { world, store } = setUp({
      scan: [file('a.jpg'), file('b.jpg'), file('sub/c.jpg')],
      send: async ({ file: f }) =>
        [...failing].some((name) => name.endsWith(f.filename))
          ? { outcome: 'refused', reason: 'Busy' }
          : ok(f.filename),
    });
    await store.runSync(JOB.id, 'tok');
    expect(job(store)).toMatchObject({ syncedCount: 1, failedCount: 2 });

    failing = new Set(['sub/c.jpg']);
    world.sent.length = 0;
    await store.retryFailed(JOB.id, 'tok');
    expect(world.sent.map((f) => f.name)).toEqual(['b.jpg', 'c.jpg']);
    expect(messages(store)).toContain('Retrying 2 files that failed in the latest run');
    expect(job(store)).toMatchObject({ status: 'idle', syncedCount: 2, failedCount: 1 });

    // The retry was the latest run: only its failure is left.
    failing = new Set();
    world.sent.length = 0;
    await store.retryFailed(JOB.id, 'tok');
    expect(world.sent.map((f) => f.name)).toEqual(['c.jpg']);
    expect(job(store)).toMatchObject({ syncedCount: 3, failedCount: 0 });

    world.sent.length = 0;
    await store.retryFailed(JOB.id, 'tok');
    expect(world.sent).toEqual([]);
    expect(messages(store).at(-1)).toBe('No failed files to retry.');
  });

  it('a full run in between makes the earlier failures no longer the latest run’s', async () => {
    let fail = true;
    const { world, store } = setUp({
      scan: [file('a.jpg')],
      send: async ({ file: f }) =>
        fail ? { outcome: 'refused', reason: 'unknown error' } : ok(f.filename),
    });
    await store.runSync(JOB.id, 'tok');
    fail = false;
    world.setScan([]);
    await store.runSync(JOB.id, 'tok');
    world.setScan([file('a.jpg')]);
    world.sent.length = 0;
    await store.retryFailed(JOB.id, 'tok');
    expect(world.sent).toEqual([]);
  });
});

describe('continuing an interrupted run', () => {
  it('sends only what the records do not show as uploaded, even without skipping', async () => {
    let cutShort = true;
    const { world, store } = setUp({
      scan: [file('a.jpg'), file('b.jpg'), file('sub/c.jpg')],
      send: async ({ file: f }) =>
        cutShort && f.filename === 'c.jpg'
          ? { outcome: 'failed', reason: 'cut short' }
          : ok(f.filename),
    });
    await store.runSync(JOB.id, 'tok');
    // As the program finds the job when it was closed during that run.
    store.updateJob(JOB.id, { status: 'syncing', syncedCount: 2 });
    world.sent.length = 0;
    cutShort = false;

    await store.continueRun(JOB.id, 'tok');
    expect(world.sent.map((f) => f.name)).toEqual(['c.jpg']);
    expect(world.scans.at(-1)).toBe('changed');
    const log = messages(store);
    expect(log).toContain('Continuing the interrupted run: 2 files already uploaded');
    expect(log.at(-1)).toBe('Sync complete: 1 uploaded, 0 failed');
    expect(job(store)).toMatchObject({ status: 'idle', fileCount: 3, syncedCount: 3 });

    // A plain run afterwards still sends everything, as the job says.
    world.sent.length = 0;
    await store.runSync(JOB.id, 'tok');
    expect(world.sent).toHaveLength(3);
  });
});

describe('removing a job', () => {
  it('drops the host records once no other job uses them', () => {
    const { world, store } = setUp({}, { hostJobId: 3 });
    store.addJob({ ...JOB, id: '6', hostJobId: 3 });
    store.addJob({ ...JOB, id: '7' });
    store.removeJob(JOB.id);
    expect(world.removedHostJobs).toEqual([]);
    store.removeJob('6');
    store.removeJob('7');
    expect(world.removedHostJobs).toEqual([3]);
  });
});
