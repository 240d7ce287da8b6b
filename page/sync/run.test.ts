import { describe, expect, it } from 'vitest';
import { memoryStorage } from '../stores/memory-storage';
import {
  DATE_TIME,
  FOLDER,
  TIME_OF_DAY,
  fakeWorld,
  localFile,
  type FakeWorldOptions,
} from './fake-deps';
import { createSyncJobsStore, type SyncJobsStore } from './store';
import { SYNC_JOBS_KEY } from '../stores/sync-jobs-storage';
import type { SyncJob } from './types';

const ALBUM = 'alb1';
const JOB: SyncJob = {
  id: '1700000000000',
  localPath: FOLDER,
  albumId: ALBUM,
  folderName: 'Photos',
  status: 'idle',
  fileCount: 7,
  syncedCount: 5,
  lastSync: 'earlier',
};

function setUp(options: FakeWorldOptions = {}, job: SyncJob = JOB) {
  const world = fakeWorld(options);
  const storage = memoryStorage();
  const store = createSyncJobsStore(storage, world.deps);
  store.addJob({ ...job, log: ['left over'] });
  return { world, storage, store };
}

function messages(store: SyncJobsStore, id = JOB.id): string[] {
  const { lines, length } = store.logOf(id).value;
  return lines.slice(0, length).map((line) => {
    const prefix = `[${TIME_OF_DAY}] `;
    expect(line.startsWith(prefix)).toBe(true);
    return line.slice(prefix.length);
  });
}

const sent = (world: ReturnType<typeof fakeWorld>) =>
  world.sent.map((file) => `${file.name}→${file.target}`);

const HEAD = [
  `Starting sync for folder: ${FOLDER}`,
  `Target album: ${ALBUM}`,
  'Scanning folder...',
];

interface ShapeCase {
  name: string;
  options: FakeWorldOptions;
  log: string[];
  sent: string[];
  job: Partial<SyncJob>;
}

const shapes: ShapeCase[] = [
  {
    name: 'root only',
    options: { scan: [localFile('a.jpg'), localFile('b.PNG')] },
    log: [
      ...HEAD,
      'Scan returned 2 total files',
      'Found 2 image files (jpg, png, gif, webp, ico)',
      'Checking existing folders...',
      'Uploading a.jpg → (root)',
      'Uploaded a.jpg',
      'Uploading b.PNG → (root)',
      'Uploaded b.PNG',
      'Sync complete: 2 uploaded, 0 failed',
    ],
    sent: ['a.jpg→alb1', 'b.PNG→alb1'],
    job: { status: 'idle', fileCount: 2, syncedCount: 2, lastSync: DATE_TIME },
  },
  {
    name: 'one sub-directory that the album already has',
    options: {
      scan: [localFile('2024/a.jpg')],
      albumFolders: async () => [
        { id: '7', name: '2024' },
        { id: '8', name: '2024' },
      ],
    },
    log: [
      ...HEAD,
      'Scan returned 1 total files',
      'Found 1 image files (jpg, png, gif, webp, ico)',
      'Checking existing folders...',
      'Found 2 existing folders',
      'Folder "2024" already exists → 8',
      'Uploading a.jpg → 2024/',
      'Uploaded a.jpg',
      'Sync complete: 1 uploaded, 0 failed',
    ],
    sent: ['a.jpg→8'],
    job: { status: 'idle', fileCount: 1, syncedCount: 1 },
  },
  {
    name: 'root plus two, in order of first appearance',
    options: {
      scan: [
        localFile('b/1.gif'),
        localFile('top.webp'),
        localFile('a/2.ico'),
        localFile('b/3.jpeg'),
      ],
    },
    log: [
      ...HEAD,
      'Scan returned 4 total files',
      'Found 4 image files (jpg, png, gif, webp, ico)',
      'Found 3 subdirectories:',
      '  b',
      '  (root)',
      '  a',
      'Checking existing folders...',
      'Creating folder: b',
      'Created folder "b" → id:b',
      'Creating folder: a',
      'Created folder "a" → id:a',
      'Uploading 1.gif → b/',
      'Uploaded 1.gif',
      'Uploading top.webp → (root)',
      'Uploaded top.webp',
      'Uploading 2.ico → a/',
      'Uploaded 2.ico',
      'Uploading 3.jpeg → b/',
      'Uploaded 3.jpeg',
      'Sync complete: 4 uploaded, 0 failed',
    ],
    sent: ['1.gif→id:b', 'top.webp→alb1', '2.ico→id:a', '3.jpeg→id:b'],
    job: { status: 'idle', fileCount: 4, syncedCount: 4 },
  },
  {
    name: 'nested x/y becomes one folder named after the whole path',
    options: { scan: [localFile('x/y/deep.png')] },
    log: [
      ...HEAD,
      'Scan returned 1 total files',
      'Found 1 image files (jpg, png, gif, webp, ico)',
      'Checking existing folders...',
      'Creating folder: x/y',
      'Created folder "x/y" → id:x/y',
      'Uploading deep.png → x/y/',
      'Uploaded deep.png',
      'Sync complete: 1 uploaded, 0 failed',
    ],
    sent: ['deep.png→id:x/y'],
    job: { status: 'idle', fileCount: 1, syncedCount: 1 },
  },
  {
    name: 'a folder without images',
    options: { scan: [] },
    log: [
      ...HEAD,
      'Scan returned 0 total files',
      'Found 0 image files (jpg, png, gif, webp, ico)',
      'No image files found. Check folder contents.',
    ],
    sent: [],
    job: { status: 'idle', fileCount: 0, syncedCount: 5, lastSync: DATE_TIME },
  },
  {
    name: 'scan failure',
    options: { scan: { fails: 'Directory does not exist: /home/u/Photos' } },
    log: [
      ...HEAD,
      'Scan error: Directory does not exist: /home/u/Photos',
      'Make sure the folder path is correct and readable.',
    ],
    sent: [],
    job: {
      status: 'error',
      error: 'Scan failed: Directory does not exist: /home/u/Photos',
      fileCount: 7,
      syncedCount: 5,
      lastSync: 'earlier',
    },
  },
  {
    name: 'folder refused, and an album listing that is refused',
    options: {
      scan: [localFile('a/1.jpg')],
      albumFolders: async () => null,
      createFolder: async () => null,
    },
    log: [
      ...HEAD,
      'Scan returned 1 total files',
      'Found 1 image files (jpg, png, gif, webp, ico)',
      'Checking existing folders...',
      'Creating folder: a',
      'Warning: Could not create folder "a", uploading to root',
      'Uploading 1.jpg → (root)',
      'Uploaded 1.jpg',
      'Sync complete: 1 uploaded, 0 failed',
    ],
    sent: ['1.jpg→alb1'],
    job: { status: 'idle', syncedCount: 1 },
  },
  {
    name: 'folder call failing, and an album listing that fails',
    options: {
      scan: [localFile('a/1.jpg')],
      albumFolders: () => Promise.reject('Request failed'),
      createFolder: () => Promise.reject('Server error (502): Bad gateway'),
    },
    log: [
      ...HEAD,
      'Scan returned 1 total files',
      'Found 1 image files (jpg, png, gif, webp, ico)',
      'Checking existing folders...',
      'Creating folder: a',
      'Warning: Failed to create folder "a": Server error (502): Bad gateway',
      'Uploading 1.jpg → (root)',
      'Uploaded 1.jpg',
      'Sync complete: 1 uploaded, 0 failed',
    ],
    sent: ['1.jpg→alb1'],
    job: { status: 'idle', syncedCount: 1 },
  },
  {
    name: 'uploads the service refused, with the reasons the host tells',
    options: {
      scan: [localFile('a.jpg'), localFile('b.jpg'), localFile('c.jpg')],
      send: async ({ file }) =>
        file.filename === 'a.jpg'
          ? { outcome: 'refused', reason: 'Duplicated upload' }
          : file.filename === 'b.jpg'
            ? { outcome: 'refused', reason: 'unknown error' }
            : { outcome: 'uploaded', image: null },
    },
    log: [
      ...HEAD,
      'Scan returned 3 total files',
      'Found 3 image files (jpg, png, gif, webp, ico)',
      'Checking existing folders...',
      'Uploading a.jpg → (root)',
      'Failed: a.jpg (Duplicated upload)',
      'Uploading b.jpg → (root)',
      'Failed: b.jpg (unknown error)',
      'Uploading c.jpg → (root)',
      'Uploaded c.jpg',
      'Sync complete: 1 uploaded, 2 failed',
    ],
    sent: ['a.jpg→alb1', 'b.jpg→alb1', 'c.jpg→alb1'],
    job: { status: 'idle', fileCount: 3, syncedCount: 1 },
  },
  {
    name: 'a file that cannot be read, a failed request and an answer without files',
    options: {
      scan: [
        localFile('gone.jpg'),
        localFile('net.jpg'),
        localFile('odd.jpg'),
        localFile('ok.jpg'),
      ],
      send: async ({ file }) => {
        if (file.filename === 'gone.jpg') {
          return {
            outcome: 'unreadable',
            reason: `Failed to read file ${file.path}: No such file or directory (os error 2)`,
          };
        }
        if (file.filename === 'net.jpg') return { outcome: 'failed', reason: 'Upload failed' };
        if (file.filename === 'odd.jpg') {
          return { outcome: 'failed', reason: 'The answer holds no files record' };
        }
        return { outcome: 'uploaded', image: 'n' };
      },
    },
    log: [
      ...HEAD,
      'Scan returned 4 total files',
      'Found 4 image files (jpg, png, gif, webp, ico)',
      'Checking existing folders...',
      `Error uploading gone.jpg: Failed to read file ${FOLDER}/gone.jpg: No such file or directory (os error 2)`,
      'Uploading net.jpg → (root)',
      'Error uploading net.jpg: Upload failed',
      'Uploading odd.jpg → (root)',
      'Error uploading odd.jpg: The answer holds no files record',
      'Uploading ok.jpg → (root)',
      'Uploaded ok.jpg',
      'Sync complete: 1 uploaded, 3 failed',
    ],
    sent: ['gone.jpg→alb1', 'net.jpg→alb1', 'odd.jpg→alb1', 'ok.jpg→alb1'],
    job: { status: 'idle', fileCount: 4, syncedCount: 1 },
  },
];

describe('a run over folder shapes', () => {
  it.each(shapes)('$name', async (shape) => {
    const { world, store, storage } = setUp(shape.options);
    await store.runSync(JOB.id, 'tok');

    expect(messages(store)).toEqual(shape.log);
    expect(world.console).toEqual(shape.log.map((message) => `[Sync] ${message}`));
    expect(sent(world)).toEqual(shape.sent);
    expect(store.jobs.value[0]).toMatchObject(shape.job);
    // What is stored is what the page shows.
    const stored = JSON.parse(storage.getItem(SYNC_JOBS_KEY) ?? '') as unknown[];
    expect(stored).toEqual([{ ...store.jobs.value[0], log: store.logOf(JOB.id).value.lines }]);
    expect(store.running.value.size).toBe(0);
  });

  it('creates folders directly under the album and lists it once with page 1 of 50', async () => {
    const { world, store } = setUp({ scan: [localFile('x/y/a.jpg'), localFile('x/b.jpg')] });
    await store.runSync(JOB.id, 'tok');
    expect(world.albumViews).toEqual([{ id: ALBUM, page: 1, limit: 50 }]);
    expect(world.created).toEqual([
      { name: 'x/y', mainAlbumId: ALBUM, parentId: ALBUM },
      { name: 'x', mainAlbumId: ALBUM, parentId: ALBUM },
    ]);
  });

  it.each([
    ['an unknown job', 'nope', 'tok'],
    ['an empty token', JOB.id, ''],
  ])('does not start for %s', async (_name, id, token) => {
    const { world, store } = setUp({ scan: [localFile('a.jpg')] });
    await store.runSync(id, token);
    expect(world.console).toEqual([]);
    expect(store.jobs.value[0]).toEqual(JOB);
    expect(store.logOf(JOB.id).value.length).toBe(0);
  });

  it('goes on uploading when its job is removed mid-run, storing nothing more', async () => {
    const removeDuringRun: { store?: SyncJobsStore } = {};
    const { world, storage, store } = setUp({
      scan: [localFile('a.jpg'), localFile('b.jpg')],
      send: async ({ file }) => {
        if (file.filename === 'a.jpg') removeDuringRun.store?.removeJob(JOB.id);
        return { outcome: 'uploaded', image: null };
      },
    });
    removeDuringRun.store = store;
    await store.runSync(JOB.id, 'tok');
    expect(sent(world)).toEqual(['a.jpg→alb1', 'b.jpg→alb1']);
    expect(world.console.at(-1)).toBe('[Sync] Sync complete: 2 uploaded, 0 failed');
    expect(store.jobs.value).toEqual([]);
    expect(storage.getItem(SYNC_JOBS_KEY)).toBe('[]');
    expect(world.notifications).toEqual([]);
  });

  it('tells the desktop how a run ended and never fails because notifying does', async () => {
    const { world, store } = setUp({
      scan: [localFile('a.jpg'), localFile('b.jpg')],
      send: async ({ file }) =>
        file.filename === 'a.jpg'
          ? { outcome: 'uploaded', image: null }
          : { outcome: 'refused', reason: 'unknown error' },
      notify: () => Promise.reject('Notifications are not permitted'),
    });
    await store.runSync(JOB.id, 'tok');
    expect(world.notifications).toEqual([
      ['Folder sync finished with 1 failed', 'Photos: 1 uploaded, 1 failed'],
    ]);

    const clean = setUp({ scan: [localFile('a.jpg')] });
    await clean.store.runSync(JOB.id, 'tok');
    expect(clean.world.notifications).toEqual([
      ['Folder sync finished', 'Photos: 1 uploaded, 0 failed'],
    ]);

    const failing = setUp({ scan: { fails: 'Permission denied (os error 13)' } });
    failing.world.deps.notify = () => {
      throw new Error('no service');
    };
    await failing.store.runSync(JOB.id, 'tok');
    expect(failing.store.jobs.value[0]?.status).toBe('error');
  });
});
