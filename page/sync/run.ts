import { asyncQueue, type AsyncQueue } from './async-queue';
import { failureText } from './failure-text';
import { jobOptions } from './job-options';
import { retryLine } from '../api/retry-rule';
import type {
  FileEnd,
  FileSelection,
  FolderMade,
  HostRunFile,
  HostRunSettings,
  LocalFile,
  RunProgress,
  SyncDeps,
  SyncJob,
  SyncJobChanges,
  SyncPlan,
  SyncPort,
} from './types';

// How a run reaches its job: each call changes only that job, whatever else changed meanwhile.
export interface RunTarget {
  log(message: string): void;
  update(changes: SyncJobChanges): void;
  progress(changes: Partial<RunProgress>): void;
  // Makes the changes `work` makes known as one, for news of many files at once.
  together(work: () => void): void;
}

export interface RunOutcome {
  status: 'idle' | 'error';
  uploaded: number;
  failed: number;
}

type Say = (message: string) => void;

// Relative directories in order of first appearance; the empty text stands for the folder itself.
export function directoriesInOrder(images: readonly LocalFile[]): string[] {
  const seen = new Set<string>();
  for (const image of images) seen.add(image.relative_dir || '');
  return [...seen];
}

async function existingFolders(
  token: string,
  job: SyncJob,
  deps: SyncDeps,
  target: RunTarget,
): Promise<Map<string, string>> {
  const folders = new Map<string, string>();
  try {
    const listed = await deps.host.albumFolders(token, job.albumId, 1, 50);
    if (!listed) return folders;
    for (const folder of listed) folders.set(folder.name, folder.id);
    if (listed.length > 0) target.log(`Found ${listed.length} existing folders`);
  } catch {
    // Without the list every directory counts as missing.
  }
  return folders;
}

// What the making of a folder comes to in the log, after its "Creating folder" line.
function settleFolder(
  directory: string,
  made: FolderMade,
  folders: Map<string, string>,
  say: Say,
): void {
  if ('failure' in made) {
    say(`Warning: Failed to create folder "${directory}": ${made.failure}`);
    return;
  }
  const { id } = made;
  if (id === null) {
    say(`Warning: Could not create folder "${directory}", uploading to root`);
    return;
  }
  folders.set(directory, id);
  say(`Created folder "${directory}" → ${id}`);
}

const existingFolderLine = (directory: string, id: string) =>
  `Folder "${directory}" already exists → ${id}`;

async function ensureFolder(
  directory: string,
  folders: Map<string, string>,
  token: string,
  job: SyncJob,
  deps: SyncDeps,
  say: Say,
): Promise<void> {
  const existing = folders.get(directory);
  if (existing !== undefined) {
    say(existingFolderLine(directory, existing));
    return;
  }
  say(`Creating folder: ${directory}`);
  const made = await deps.host.createFolder(token, directory, job.albumId, job.albumId).then(
    (id): FolderMade => ({ id }),
    (failure: unknown): FolderMade => ({ failure: failureText(failure) }),
  );
  settleFolder(directory, made, folders, say);
}

// Writes each directory's lines in the directories' order, as soon as those before it are done,
// and tells `onReady` of each directory then. `done(index, lines)` says that one is done.
function inDirectoryOrder(
  wanted: readonly string[],
  target: RunTarget,
  onReady: (directory: string) => void,
): (index: number, lines: readonly string[]) => void {
  const finished: (readonly string[] | undefined)[] = wanted.map(() => undefined);
  let written = 0;
  return (index, lines) => {
    finished[index] = lines;
    for (let ready = finished[written]; ready !== undefined; ready = finished[written]) {
      for (const line of ready) target.log(line);
      onReady(wanted[written] ?? '');
      written += 1;
    }
  };
}

// Makes the missing folders with one call per `parallel` of them: a call per folder costs the page
// and the host more than making it. Each
// directory's lines are written in the directories' order as soon as the folders up to it are
// done, and `onReady` hears of it then.
async function ensureFoldersInRounds(
  host: SyncPort,
  wanted: readonly string[],
  folders: Map<string, string>,
  parallel: number,
  token: string,
  job: SyncJob,
  target: RunTarget,
  signal: AbortSignal,
  onReady: (directory: string) => void,
): Promise<void> {
  const done = inDirectoryOrder(wanted, target, onReady);
  const missing: number[] = [];
  wanted.forEach((directory, index) => {
    const existing = folders.get(directory);
    if (existing === undefined) missing.push(index);
    else done(index, [existingFolderLine(directory, existing)]);
  });
  for (let at = 0; at < missing.length && !signal.aborted; at += parallel) {
    const round = missing.slice(at, at + parallel);
    const names = round.map((index) => wanted[index] ?? '');
    const outcomes = await host
      .createFolders(token, names, job.albumId, job.albumId)
      .catch((failure: unknown) =>
        names.map((): FolderMade => ({ failure: failureText(failure) })),
      );
    round.forEach((index, place) => {
      const directory = names[place] ?? '';
      const lines = [`Creating folder: ${directory}`];
      const made = outcomes[place] ?? { failure: 'Request failed' };
      settleFolder(directory, made, folders, (message) => lines.push(message));
      done(index, lines);
    });
  }
}

// Makes the folders that are missing. One at a time, each line is written as it happens; with
// several, `parallel` are made per call and each folder's lines are written in the directories'
// order as soon as the folders before it are done. `onReady` hears of each directory, in that
// order, once its folder is there or has failed.
async function ensureFolders(
  directories: readonly string[],
  folders: Map<string, string>,
  parallel: number,
  token: string,
  job: SyncJob,
  deps: SyncDeps,
  target: RunTarget,
  signal: AbortSignal,
  onReady: (directory: string) => void = () => undefined,
): Promise<void> {
  const wanted = directories.filter((directory) => directory !== '');
  if (parallel > 1) {
    await ensureFoldersInRounds(
      deps.host,
      wanted,
      folders,
      parallel,
      token,
      job,
      target,
      signal,
      onReady,
    );
    return;
  }
  for (const directory of wanted) {
    if (signal.aborted) return;
    await ensureFolder(directory, folders, token, job, deps, (message) => target.log(message));
    onReady(directory);
  }
}

type FileResult = 'uploaded' | 'failed' | 'cancelled' | 'duplicate';

// A run's tally: `count` adds a file's result, `show` makes the totals so far known.
interface Counts {
  count(result: FileResult): void;
  show(): void;
}

interface RunContext {
  token: string;
  job: SyncJob;
  deps: SyncDeps;
  target: RunTarget;
  folders: Map<string, string>;
  // Present when the host keeps this job's file records.
  hostJobId: number | undefined;
  // Whether a record that cannot be written is worth a line: only when runs rely on records.
  recordsMatter: boolean;
  stripMetadata: boolean;
  skipDuplicates: boolean;
  signal: AbortSignal;
}

// Where a file goes: its directory's folder, or the album itself, and how the log names it.
function targetOf(image: LocalFile, context: RunContext): { albumId: string; label: string } {
  const folderId = image.relative_dir ? context.folders.get(image.relative_dir) : undefined;
  return {
    albumId: folderId ?? context.job.albumId,
    label: folderId === undefined ? '(root)' : `${image.relative_dir}/`,
  };
}

const uploadingLine = (image: LocalFile, context: RunContext) =>
  `Uploading ${image.filename} → ${targetOf(image, context).label}`;

// What a file's end comes to: how it counts and its line.
function lineOf(image: LocalFile, end: FileEnd): { result: FileResult; line: string } {
  switch (end.outcome) {
    case 'uploaded':
      return { result: 'uploaded', line: `Uploaded ${image.filename}` };
    case 'duplicate':
      return { result: 'duplicate', line: `Skipped ${image.filename}: uploaded before` };
    case 'refused':
      return { result: 'failed', line: `Failed: ${image.filename} (${end.reason})` };
    case 'failed':
    case 'unreadable':
      return { result: 'failed', line: `Error uploading ${image.filename}: ${end.reason}` };
    case 'cancelled':
      return { result: 'cancelled', line: `Upload cancelled: ${image.filename}` };
  }
}

// The host sends the images itself and writes their records as they end; each file's lines are
// written together when the host tells of its end, in the order the files ended. The
// "Uploading" line comes with them, except for a file that could not be read. The counts move once
// per piece of news. The images come in parts, each sent on as soon as its folder is there.
async function uploadAllThroughHost(
  parts: AsyncIterable<readonly LocalFile[]>,
  parallel: number,
  context: RunContext,
  { count, show }: Counts,
): Promise<void> {
  const { target, signal } = context;
  // Numbered as the host numbers them: in the order they are handed over.
  const handedOver: LocalFile[] = [];
  async function* withTargets(): AsyncGenerator<HostRunFile[]> {
    for await (const part of parts) {
      handedOver.push(...part);
      yield part.map((file) => ({ file, albumId: targetOf(file, context).albumId }));
    }
  }
  const settings: HostRunSettings = {
    token: context.token,
    parallel,
    hostJobId: context.hostJobId,
    ...(context.stripMetadata ? { stripMetadata: true } : {}),
    ...(context.skipDuplicates ? { skipDuplicates: true } : {}),
  };
  try {
    for await (const news of context.deps.host.sendFiles(withTargets(), settings, signal)) {
      // The host has judged each file and written its record; what is left is the lines and the
      // counts.
      target.together(() => {
        for (const { index, seconds, reason } of news.retries ?? []) {
          const image = handedOver[index];
          if (image) target.log(retryLine(image.filename, { waitMs: seconds * 1000, reason }));
        }
        for (const end of news.ended) {
          const image = handedOver[end.index];
          if (!image) continue;
          // Told once, as a count, when the run ends.
          if (end.outcome === 'duplicate') {
            if (end.recordFailure !== undefined && context.recordsMatter) {
              target.log(`Warning: Could not record ${image.filename}: ${end.recordFailure}`);
            }
            count('duplicate');
            continue;
          }
          if (end.outcome !== 'unreadable') target.log(uploadingLine(image, context));
          if (end.notice !== undefined) {
            target.log(
              `Warning: Location and camera data not removed from ${image.filename}: ${end.notice}`,
            );
          }
          const { result, line } = lineOf(image, end);
          if (result !== 'cancelled' && end.recordFailure !== undefined && context.recordsMatter) {
            target.log(`Warning: Could not record ${image.filename}: ${end.recordFailure}`);
          }
          target.log(line);
          count(result);
        }
        if (news.ended.length > 0) show();
        target.progress({
          sending: news.running.flatMap((index) => handedOver[index]?.filename ?? []),
        });
      });
    }
  } catch (failure) {
    // A stop that came before the host took the list: nothing was sent.
    if (!signal.aborted) throw failure;
  }
}

// Hands the images on in parts as their folders become ready. With one upload at a time every
// folder is made first and the images follow in scan order; with several, the images whose folder
// is there go at once, and each new folder's images follow as soon as it is made.
async function feedImages(
  queue: AsyncQueue<LocalFile[]>,
  images: readonly LocalFile[],
  directories: readonly string[],
  context: RunContext,
  parallel: number,
): Promise<void> {
  const { deps, folders, job, signal, target, token } = context;
  try {
    if (parallel === 1) {
      await ensureFolders(directories, folders, 1, token, job, deps, target, signal);
      if (!signal.aborted) queue.push([...images]);
      return;
    }
    const ready: LocalFile[] = [];
    const waiting = new Map<string, LocalFile[]>();
    for (const image of images) {
      const directory = image.relative_dir || '';
      if (directory === '' || folders.has(directory)) {
        ready.push(image);
      } else {
        const list = waiting.get(directory) ?? [];
        list.push(image);
        waiting.set(directory, list);
      }
    }
    if (ready.length > 0) queue.push(ready);
    await ensureFolders(directories, folders, parallel, token, job, deps, target, signal, (dir) => {
      const list = waiting.get(dir);
      if (list && !signal.aborted) queue.push(list);
    });
  } finally {
    queue.end();
  }
}

export interface RunRequest {
  // "sync" sends what the job's options say; "retry-failed" only what failed in the latest run;
  // "continue" what the host's records do not show as uploaded, as after an interrupted run.
  mode: 'sync' | 'retry-failed' | 'continue';
  signal: AbortSignal;
}

const PLAIN_REQUEST: RunRequest = { mode: 'sync', signal: new AbortController().signal };

// The host's job for the page's job, or the failure text when there is none.
async function linkHostJob(job: SyncJob, deps: SyncDeps): Promise<number | { fails: string }> {
  try {
    return await deps.host.linkJob(job.localPath, job.albumId, job.folderName);
  } catch (failure) {
    return { fails: failureText(failure) };
  }
}

// The host's job and, when the host does both at once, the scan. Should the one call fail, the
// steps one by one tell what failed and go on as they always did.
async function linkAndScan(
  job: SyncJob,
  deps: SyncDeps,
  only: FileSelection,
): Promise<{ hostJobId: number | { fails: string }; plan?: SyncPlan }> {
  try {
    const { jobId, plan } = await deps.host.linkAndScan(
      job.localPath,
      job.albumId,
      job.folderName,
      only,
    );
    return { hostJobId: jobId, plan };
  } catch {
    // Told below, by the step that fails.
  }
  return { hostJobId: await linkHostJob(job, deps) };
}

// What the scan gives a run: the files to send and those left out as unchanged.
async function scanForRun(
  job: SyncJob,
  deps: SyncDeps,
  only: FileSelection,
  hostJobId: number | { fails: string },
  comparesContent: boolean,
): Promise<SyncPlan> {
  if (typeof hostJobId === 'number') return deps.host.scanSyncFiles(hostJobId, only);
  // A plain run needs no records: without them it goes on as it always did.
  if (only === 'all' && !comparesContent) {
    const files = await deps.host.scanFolder(job.localPath);
    return { scanned: files.length, unchanged: 0, files };
  }
  throw hostJobId.fails;
}

// One run of a job that has already been marked "syncing" with an empty log.
export async function carryOutRun(
  job: SyncJob,
  token: string,
  deps: SyncDeps,
  target: RunTarget,
  request: RunRequest = PLAIN_REQUEST,
): Promise<RunOutcome> {
  const { signal } = request;
  const options = jobOptions(job);
  const retrying = request.mode === 'retry-failed';
  const continuing = request.mode === 'continue';
  const only: FileSelection = retrying
    ? 'failed'
    : continuing || options.skipUnchanged
      ? 'changed'
      : 'all';
  let uploaded = 0;
  let failed = 0;
  let duplicates = 0;
  const stopped = (): RunOutcome => {
    target.log(`Sync stopped: ${uploaded} uploaded, ${failed} failed`);
    target.update({ status: 'idle', lastSync: deps.dateTime(), failedCount: failed });
    return { status: 'idle', uploaded, failed };
  };
  target.log(`Starting sync for folder: ${job.localPath}`);
  target.log(`Target album: ${job.albumId}`);
  target.log('Scanning folder...');
  const linked = await linkAndScan(job, deps, only);
  const { hostJobId } = linked;
  if (typeof hostJobId === 'number' && hostJobId !== job.hostJobId) {
    target.update({ hostJobId });
  }
  let plan: SyncPlan;
  try {
    plan = linked.plan ?? (await scanForRun(job, deps, only, hostJobId, options.skipDuplicates));
  } catch (failure) {
    const text = failureText(failure);
    target.log(`Scan error: ${text}`);
    target.log('Make sure the folder path is correct and readable.');
    target.update({ status: 'error', error: `Scan failed: ${text}` });
    return { status: 'error', uploaded, failed };
  }
  try {
    target.log(`Scan returned ${plan.scanned} total files`);
    // The host's scans keep only images.
    const images = plan.files;
    let alreadyThere = 0;
    if (retrying) {
      target.log(`Retrying ${images.length} files that failed in the latest run`);
      alreadyThere = job.syncedCount;
      if (images.length === 0) {
        target.log('No failed files to retry.');
        target.update({ status: 'idle', failedCount: 0 });
        return { status: 'idle', uploaded, failed };
      }
    } else {
      const total = images.length + plan.unchanged;
      target.log(`Found ${total} image files (jpg, png, gif, webp, ico)`);
      if (continuing) {
        target.log(`Continuing the interrupted run: ${plan.unchanged} files already uploaded`);
        alreadyThere = plan.unchanged;
      } else if (options.skipUnchanged) {
        target.log(`Skipped ${plan.unchanged} unchanged files`);
        alreadyThere = plan.unchanged;
      }
      if (total === 0) {
        target.log('No image files found. Check folder contents.');
        target.update({ status: 'idle', fileCount: 0, lastSync: deps.dateTime(), failedCount: 0 });
        return { status: 'idle', uploaded, failed };
      }
      // From here the counters are this run's, so that a run cut short tells how far it got.
      target.update({ fileCount: total, syncedCount: alreadyThere });
    }
    target.progress({ total: images.length });
    if (signal.aborted) return stopped();

    if (images.length > 0) {
      const directories = directoriesInOrder(images);
      if (directories.length > 1) {
        target.log(`Found ${directories.length} subdirectories:`);
        for (const directory of directories) target.log(`  ${directory || '(root)'}`);
      }
      target.log('Checking existing folders...');
      const folders = await existingFolders(token, job, deps, target);
      if (signal.aborted) return stopped();
      const { parallelUploads } = options;
      const context: RunContext = {
        token,
        job,
        deps,
        target,
        folders,
        hostJobId: typeof hostJobId === 'number' ? hostJobId : undefined,
        recordsMatter: only !== 'all' || options.skipDuplicates,
        stripMetadata: options.stripMetadata,
        skipDuplicates: options.skipDuplicates,
        signal,
      };
      const counts: Counts = {
        count(result) {
          if (result === 'uploaded') uploaded += 1;
          if (result === 'failed') failed += 1;
          if (result === 'duplicate') duplicates += 1;
        },
        show() {
          // A duplicate is in the album already, as the copy sent before.
          target.update({ syncedCount: alreadyThere + uploaded + duplicates });
          target.progress({ uploaded: uploaded + duplicates, failed });
        },
      };
      // Folders that became ready while a part was being handed over go on in one call.
      const parts = asyncQueue<LocalFile[]>((waiting) => waiting.flat());
      await Promise.all([
        feedImages(parts, images, directories, context, parallelUploads),
        uploadAllThroughHost(parts, parallelUploads, context, counts),
      ]);
    } else {
      target.update({ syncedCount: alreadyThere });
    }
    if (signal.aborted) return stopped();
    if (options.skipDuplicates) target.log(`Skipped ${duplicates} duplicates`);
    target.log(`Sync complete: ${uploaded} uploaded, ${failed} failed`);
    target.update({ status: 'idle', lastSync: deps.dateTime(), failedCount: failed });
    return { status: 'idle', uploaded, failed };
  } catch (failure) {
    const text = failureText(failure);
    target.log(`Sync error: ${text}`);
    target.update({ status: 'error', error: text });
    return { status: 'error', uploaded, failed };
  }
}
