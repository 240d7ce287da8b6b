// A stand-in for everything a run reaches outside the page, for tests: the host's port as the host
// behaves (its scans and records, its album calls, its runs of uploads with their news) and the
// page's timers, console and clock.
import { failureText } from './failure-text';
import type {
  AlbumFolderRef,
  FileEnd,
  FileSelection,
  HostRunEnd,
  HostRunFile,
  HostRunNews,
  HostRunSettings,
  LocalFile,
  SyncDeps,
  SyncJob,
  SyncPlan,
  SyncPort,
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

// A file the host started to send, and the album or folder it went to.
export interface SentFile {
  name: string;
  target: string;
}

// What the host's record of a file keeps.
export type FakeOutcome =
  { status: 'synced'; remoteId: string | null } | { status: 'failed'; error: string };

export interface FakeWorldOptions {
  // The scan's answer, or its failure text.
  scan?: LocalFile[] | { fails: string };
  // Waited for before each scan answers.
  beforeScan?: () => Promise<void>;
  // The album's sub-folders as the host reads them; null stands for an answer that is no success.
  albumFolders?: (id: string) => Promise<AlbumFolderRef[] | null>;
  // The new folder's id as the host reads it; a rejection is the failure.
  createFolder?: (name: string) => Promise<string | null>;
  // How the host's upload of a file ends; by default it is uploaded as "img-<its name>". A file
  // in flight when the run is stopped ends cancelled, whatever this says.
  send?: (file: HostRunFile) => Promise<FileEnd>;
  notify?: (title: string, body: string) => Promise<void>;
  // The host's job id for a job, or the failure text of linking it.
  linkJob?: () => Promise<number>;
  // Writes a record; a rejection is the text of a record that could not be written.
  recordFile?: (file: LocalFile, outcome: FakeOutcome) => Promise<void>;
}

// A file's record as the host keeps it.
export interface FakeRecord {
  size: number;
  modified_at: string;
  // A new run makes the failures of the one before "pending".
  status: 'synced' | 'failed' | 'pending';
  outcome: FakeOutcome;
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

// The record an end leaves, as the host writes it; none for a cancelled file.
function outcomeOf(end: FileEnd): FakeOutcome | null {
  switch (end.outcome) {
    case 'uploaded':
    case 'duplicate':
      return { status: 'synced', remoteId: end.image };
    case 'cancelled':
      return null;
    default:
      return { status: 'failed', error: end.reason };
  }
}

export function fakeWorld(options: FakeWorldOptions = {}): FakeWorld {
  let scan = options.scan ?? [];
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
      host: fakePort(),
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

  function fakePort(): SyncPort {
    const linkJob = async () => (options.linkJob ? options.linkJob() : 7);
    const scanSyncFiles = async (_hostJobId: number, only: FileSelection) => {
      await options.beforeScan?.();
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
    const createFolder = async (
      _token: string,
      name: string,
      mainAlbumId: string,
      parentId: string,
    ) => {
      world.created.push({ name, mainAlbumId, parentId });
      return options.createFolder ? options.createFolder(name) : `id:${name}`;
    };
    return {
      linkAndScan: async (_localPath, _albumId, _folderName, only) => {
        const jobId = await linkJob();
        return { jobId, plan: await scanSyncFiles(jobId, only) };
      },
      linkJob,
      scanSyncFiles,
      scanFolder: async () => {
        await options.beforeScan?.();
        if ('fails' in scan) throw scan.fails;
        return scan;
      },
      removeHostJob: async (hostJobId) => {
        world.removedHostJobs.push(hostJobId);
      },
      albumFolders: async (_token, id, page, limit) => {
        world.albumViews.push({ id, page, limit });
        return options.albumFolders ? options.albumFolders(id) : [];
      },
      createFolder,
      // Each as createFolder makes it.
      createFolders: async (token, names, mainAlbumId, parentId) => {
        world.folderRounds.push([...names]);
        return Promise.all(
          names.map((name) =>
            createFolder(token, name, mainAlbumId, parentId).then(
              (id) => ({ id }),
              (failure: unknown) => ({ failure: failureText(failure) }),
            ),
          ),
        );
      },
      sendFiles: (parts, settings, signal) => fakeHostRun(parts, settings, signal),
    };
  }

  // How the host ends one file: its end, and its record written at once; a file in flight when
  // the run is stopped ends cancelled and keeps no record.
  async function fakeHostSend(
    index: number,
    entry: HostRunFile,
    settings: HostRunSettings,
    signal: AbortSignal,
  ): Promise<HostRunEnd> {
    world.sent.push({ name: entry.file.filename, target: entry.albumId });
    let stop: () => void = () => undefined;
    const stopped = new Promise<FileEnd>((resolve) => {
      stop = () => resolve({ outcome: 'cancelled' });
      if (signal.aborted) stop();
      else signal.addEventListener('abort', stop, { once: true });
    });
    const sending = options.send
      ? options.send(entry)
      : Promise.resolve<FileEnd>({ outcome: 'uploaded', image: `img-${entry.file.filename}` });
    const end = await Promise.race([sending, stopped]);
    signal.removeEventListener('abort', stop);
    const outcome = outcomeOf(end);
    if (settings.hostJobId === undefined || !outcome) return { ...end, index };
    try {
      if (options.recordFile) await options.recordFile(entry.file, outcome);
      world.records.set(entry.file.path, {
        size: entry.file.size,
        modified_at: entry.file.modified_at,
        status: outcome.status,
        outcome,
      });
      return { ...end, index };
    } catch (failure) {
      return { ...end, index, recordFailure: failureText(failure) };
    }
  }

  // The host's run: `parallel` workers each take the next file as the last one ends, waiting for
  // more while parts are still to come; news comes whenever files have ended. No file starts once
  // the signal is aborted.
  async function* fakeHostRun(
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
        const end = await fakeHostSend(index, file, settings, signal);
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

  return world;
}
