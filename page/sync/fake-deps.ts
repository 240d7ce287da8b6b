// Stand-ins for everything a run reaches outside the page, for tests.
import { readUploadAnswer } from '../api/answers';
import { failureText } from './failure-text';
import { mediaTypeFor } from './image-files';
import type {
  FileOutcome,
  FileSelection,
  HostRunEnd,
  HostRunFile,
  HostRunNews,
  HostRunSettings,
  LocalFile,
  SyncDeps,
  SyncJob,
  SyncPlan,
} from './types';

export const FOLDER = '/home/u/Photos';
export const TIME_OF_DAY = '9:05:07 AM';
export const DATE_TIME = '3/4/2026, 9:05:07 AM';

// A job that has never run, of FOLDER into album "alb".
export const NEW_JOB: Omit<SyncJob, 'id'> = {
  localPath: FOLDER,
  albumId: 'alb',
  folderName: 'Photos',
  status: 'idle',
  fileCount: 0,
  syncedCount: 0,
};

// A record as the scan gives it for a path relative to FOLDER.
export function localFile(relativePath: string): LocalFile {
  const cut = relativePath.lastIndexOf('/');
  return {
    path: `${FOLDER}/${relativePath}`,
    filename: relativePath.slice(cut + 1),
    relative_dir: cut < 0 ? '' : relativePath.slice(0, cut),
    modified_at: '1700000000',
    size: 3,
  };
}

// The test DOM's Blob has no arrayBuffer(); its FileReader does the same.
function readBlob(blob: Blob): Promise<ArrayBuffer> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(reader.result as ArrayBuffer);
    reader.onerror = () => reject(reader.error);
    reader.readAsArrayBuffer(blob);
  });
}

export interface SentFile {
  name: string;
  type: string;
  bytes: number[];
  target: string;
}

export interface FakeWorldOptions {
  // The scan's answer, or its failure text.
  scan?: LocalFile[] | { fails: string };
  viewAlbum?: (id: string) => Promise<unknown>;
  createFolder?: (name: string) => Promise<unknown>;
  readFile?: (path: string, signal?: AbortSignal) => Promise<Uint8Array<ArrayBuffer> | Blob>;
  upload?: (file: File, target: string, signal?: AbortSignal) => Promise<unknown>;
  notify?: (title: string, body: string) => Promise<void>;
  // The host's job id for a job, or the failure text of linking it.
  linkJob?: () => Promise<number>;
  recordFile?: (file: LocalFile, outcome: FileOutcome) => Promise<void>;
  // The host sends the files itself (sendFiles), reading each and answering as readFile and
  // upload say, and writing each record as its file ends.
  hostSends?: boolean;
}

// The two ways a run's bytes reach the service, for tests that must hold for both.
export const SEND_PATHS = ['page reads and uploads', 'host sends'] as const;
export type SendPath = (typeof SEND_PATHS)[number];
export const sendsThroughHost = (path: SendPath) => path === 'host sends';

// A file's record as the host keeps it.
export interface FakeRecord {
  size: number;
  modified_at: string;
  // A new run makes the failures of the one before "pending".
  status: 'synced' | 'failed' | 'pending';
  outcome: FileOutcome;
}

export interface FakeWorld {
  deps: SyncDeps;
  console: string[];
  sent: SentFile[];
  created: { name: string; mainAlbumId: string; parentId: string }[];
  // The names of each call that made several folders at once.
  folderRounds: string[][];
  albumViews: { id: string; page: number; limit: number }[];
  notifications: [string, string][];
  timers: { callback: () => void; delayMs: number; cancelled: boolean }[];
  // The host's file records by path, as the host's scan compares them.
  records: Map<string, FakeRecord>;
  scans: FileSelection[];
  removedHostJobs: number[];
  // What the scan finds from now on.
  setScan(scan: LocalFile[] | { fails: string }): void;
  // Runs the timers that are due, as the page's timer would.
  runTimers(): void;
}

// The host's rule: sent when no successful upload of the same size and time is recorded.
function planFor(
  scan: LocalFile[],
  records: Map<string, FakeRecord>,
  only: FileSelection,
): SyncPlan {
  if (only === 'all') return { scanned: scan.length, unchanged: 0, files: scan };
  const files = scan.filter((file) => {
    const record = records.get(file.path);
    if (only === 'failed') return record?.status === 'failed';
    return !(
      record?.status === 'synced' &&
      record.size === file.size &&
      record.modified_at === file.modified_at
    );
  });
  return {
    scanned: scan.length,
    unchanged: only === 'changed' ? scan.length - files.length : 0,
    files,
  };
}

export function fakeWorld(options: FakeWorldOptions = {}): FakeWorld {
  let scan = options.scan ?? [];
  const linkJob = async () => (options.linkJob ? options.linkJob() : 7);
  const scanSyncFiles = async (_hostJobId: number, only: FileSelection) => {
    world.scans.push(only);
    if ('fails' in scan) throw scan.fails;
    const plan = planFor(scan, world.records, only);
    if (only !== 'failed') {
      for (const record of world.records.values()) {
        if (record.status === 'failed') record.status = 'pending';
      }
    }
    return plan;
  };
  const world: FakeWorld = {
    records: new Map(),
    scans: [],
    removedHostJobs: [],
    setScan(next) {
      scan = next;
    },
    console: [],
    sent: [],
    created: [],
    folderRounds: [],
    albumViews: [],
    notifications: [],
    timers: [],
    runTimers() {
      const due = world.timers.filter((timer) => !timer.cancelled);
      world.timers = [];
      for (const timer of due) timer.callback();
    },
    deps: {
      scanFolder: async () => {
        if ('fails' in scan) throw scan.fails;
        return scan;
      },
      readFile: async (path, signal) => {
        const bytes = options.readFile
          ? await options.readFile(path, signal)
          : new Uint8Array([1, 2, 3]);
        return bytes instanceof Blob ? bytes : new Blob([bytes]);
      },
      linkJob,
      scanSyncFiles,
      // The host that sends the files itself also links and scans in one call.
      ...(options.hostSends
        ? {
            linkAndScan: async (_localPath, _albumId, _folderName, only) => {
              const jobId = await linkJob();
              return { jobId, plan: await scanSyncFiles(jobId, only) };
            },
          }
        : {}),
      recordFile: async (_hostJobId, file, outcome) => {
        if (options.recordFile) await options.recordFile(file, outcome);
        world.records.set(file.path, {
          size: file.size,
          modified_at: file.modified_at,
          status: outcome.status,
          outcome,
        });
      },
      removeHostJob: async (hostJobId) => {
        world.removedHostJobs.push(hostJobId);
      },
      viewAlbum: async (_token, id, page, limit) => {
        world.albumViews.push({ id, page, limit });
        return options.viewAlbum ? options.viewAlbum(id) : { success: true, data: { folders: [] } };
      },
      createFolder: async (_token, name, mainAlbumId, parentId) => {
        world.created.push({ name, mainAlbumId, parentId });
        if (options.createFolder) return options.createFolder(name);
        return { success: true, data: { folder: { id: `id:${name}` } } };
      },
      uploadImage: async (file, _token, target, signal) => {
        const bytes = Array.from(new Uint8Array(await readBlob(file)));
        world.sent.push({ name: file.name, type: file.type, bytes, target });
        return options.upload
          ? options.upload(file, target, signal)
          : { files: { code: 200, name: `img-${file.name}` } };
      },
      notify: async (title, body) => {
        world.notifications.push([title, body]);
        if (options.notify) await options.notify(title, body);
      },
      console: (line) => world.console.push(line),
      schedule: (callback, delayMs) => {
        const timer = { callback, delayMs, cancelled: false };
        world.timers.push(timer);
        return () => {
          timer.cancelled = true;
        };
      },
      timeOfDay: () => TIME_OF_DAY,
      dateTime: () => DATE_TIME,
    },
  };
  if (options.hostSends) {
    const { deps } = world;
    deps.sendFiles = (files, settings, signal) => fakeHostRun(deps, files, settings, signal);
    // The host makes several folders in one call, each as createFolder would.
    deps.createFolders = async (token, names, mainAlbumId, parentId) => {
      world.folderRounds.push([...names]);
      return Promise.all(
        names.map((name) =>
          deps.createFolder(token, name, mainAlbumId, parentId).then(
            (answer) => ({ answer }),
            (failure: unknown) => ({ failure: failureText(failure) }),
          ),
        ),
      );
    };
  }
  return world;
}

// How the host ends one file: the answer or failure text, and the record written at once, judged
// as the page reads an answer; a cancelled file keeps no record.
async function fakeHostSend(
  deps: SyncDeps,
  index: number,
  { file, albumId }: HostRunFile,
  settings: HostRunSettings,
  signal: AbortSignal,
): Promise<HostRunEnd> {
  const end: HostRunEnd = { index };
  try {
    const bytes = await deps.readFile(file.path, signal);
    const sending = new File([bytes], file.filename, { type: mediaTypeFor(file.filename) });
    end.answer = await deps.uploadImage(sending, settings.token, albumId, signal);
  } catch (failure) {
    end.failure = signal.aborted ? 'Upload cancelled' : failureText(failure);
  }
  if (settings.hostJobId === undefined || end.failure === 'Upload cancelled') return end;
  let outcome: FileOutcome;
  if (end.failure !== undefined) {
    outcome = { status: 'failed', error: end.failure };
  } else {
    const reading = readUploadAnswer(end.answer);
    outcome =
      reading.kind === 'uploaded'
        ? { status: 'synced', remoteId: reading.image.name }
        : reading.kind === 'refused'
          ? { status: 'failed', error: reading.status || 'unknown error' }
          : { status: 'failed', error: 'The answer holds no files record' };
  }
  try {
    await deps.recordFile(settings.hostJobId, file, outcome);
  } catch (failure) {
    end.recordFailure = failureText(failure);
  }
  return end;
}

// The host's run: `parallel` workers each take the next file as the last one ends, waiting for
// more while parts are still to come; news comes whenever files have ended. No file starts once
// the signal is aborted.
async function* fakeHostRun(
  deps: SyncDeps,
  parts: AsyncIterable<readonly HostRunFile[]>,
  settings: HostRunSettings,
  signal: AbortSignal,
): AsyncGenerator<HostRunNews> {
  if (signal.aborted) throw new Error('Upload cancelled');
  const files: HostRunFile[] = [];
  let complete = false;
  const ended: HostRunEnd[] = [];
  const running = new Set<number>();
  let next = 0;
  let workersLeft = settings.parallel;
  const waiting = new Set<() => void>();
  const changed = () => {
    for (const wake of [...waiting]) wake();
    waiting.clear();
  };
  const change = () =>
    new Promise<void>((resolve) => {
      waiting.add(resolve);
    });
  void (async () => {
    for await (const part of parts) {
      files.push(...part);
      changed();
    }
    complete = true;
    changed();
  })();
  const worker = async () => {
    while (!signal.aborted) {
      const file = files[next];
      if (!file) {
        if (complete) break;
        await change();
        continue;
      }
      const index = next;
      next += 1;
      running.add(index);
      const end = await fakeHostSend(deps, index, file, settings, signal);
      running.delete(index);
      ended.push(end);
      changed();
    }
    workersLeft -= 1;
    changed();
  };
  signal.addEventListener('abort', changed, { once: true });
  for (let i = 0; i < settings.parallel; i += 1) void worker();
  for (;;) {
    if (ended.length === 0 && workersLeft > 0) await change();
    const news: HostRunNews = {
      ended: ended.splice(0),
      running: [...running],
      done: workersLeft === 0,
    };
    if (news.ended.length === 0 && !news.done) continue;
    yield news;
    if (news.done) return;
  }
}
