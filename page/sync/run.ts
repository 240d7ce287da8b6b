import { readAlbumContents, readCreatedFolderId, readUploadAnswer } from '../api/answers';
import { asyncQueue, type AsyncQueue } from './async-queue';
import { failureText } from './failure-text';
import { isImageFile, mediaTypeFor } from './image-files';
import { jobOptions } from './job-options';
import type {
  FileOutcome,
  FileSelection,
  FolderMade,
  HostRunFile,
  LocalFile,
  RunProgress,
  SyncDeps,
  SyncJob,
  SyncJobChanges,
  SyncPlan,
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
    const contents = readAlbumContents(await deps.viewAlbum(token, job.albumId, 1, 50));
    if (!contents) return folders;
    for (const folder of contents.folders) folders.set(folder.name, folder.id);
    if (contents.folders.length > 0) {
      target.log(`Found ${contents.folders.length} existing folders`);
    }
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
  const id = readCreatedFolderId(made.answer);
  if (id === null) {
    say(`Warning: Could not create folder "${directory}", uploading to root`);
    return;
  }
  folders.set(directory, String(id));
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
  const made = await deps.createFolder(token, directory, job.albumId, job.albumId).then(
    (answer): FolderMade => ({ answer }),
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

// Makes the missing folders with one call per `parallel` of them, for a service that makes
// several at once: a call per folder costs the page and the host more than making it. Each
// directory's lines are written in the directories' order as soon as the folders up to it are
// done, and `onReady` hears of it then.
async function ensureFoldersInRounds(
  createFolders: NonNullable<SyncDeps['createFolders']>,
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
    const outcomes = await createFolders(token, names, job.albumId, job.albumId).catch(
      (failure: unknown) => names.map((): FolderMade => ({ failure: failureText(failure) })),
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

// Makes the folders that are missing, `parallel` requests at a time. One at a time, each line is
// written as it happens; with several, each folder's lines are written in the directories' order
// as soon as the folders before it are done. `onReady` hears of each directory, in that order,
// once its folder is there or has failed.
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
  if (deps.createFolders && parallel > 1) {
    const { createFolders } = deps;
    await ensureFoldersInRounds(
      createFolders,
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
  const done = inDirectoryOrder(wanted, target, onReady);
  let next = 0;
  const worker = async (): Promise<void> => {
    while (!signal.aborted) {
      const index = next;
      const directory = wanted[index];
      if (directory === undefined) return;
      next += 1;
      const lines: string[] = [];
      const say: Say =
        parallel === 1 ? (message) => target.log(message) : (message) => lines.push(message);
      await ensureFolder(directory, folders, token, job, deps, say);
      done(index, lines);
    }
  };
  await Promise.all(Array.from({ length: Math.min(parallel, wanted.length) }, worker));
}

type FileResult = 'uploaded' | 'failed' | 'cancelled';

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
  signal: AbortSignal;
}

async function record(context: RunContext, image: LocalFile, outcome: FileOutcome, say: Say) {
  if (context.hostJobId === undefined) return;
  try {
    await context.deps.recordFile(context.hostJobId, image, outcome);
  } catch (failure) {
    if (context.recordsMatter) {
      say(`Warning: Could not record ${image.filename}: ${failureText(failure)}`);
    }
  }
}

type Say = (message: string) => void;

function isReadFailure(failure: unknown): boolean {
  const text = failureText(failure);
  return text.startsWith('Failed to read file ') || text.startsWith('File is too large');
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

// How a file's send ended: the service's answer, unread, or the failure.
type Sent = { answer: unknown } | { failure: unknown };

// What a file's send came to: how it counts, its record (none when cancelled) and its line.
interface Judged {
  result: FileResult;
  outcome?: FileOutcome;
  line: string;
}

function judge(image: LocalFile, sent: Sent, signal: AbortSignal): Judged {
  try {
    if ('failure' in sent) throw sent.failure;
    const reading = readUploadAnswer(sent.answer);
    if (reading.kind === 'unreadable') throw new Error('The answer holds no files record');
    if (reading.kind === 'uploaded') {
      return {
        result: 'uploaded',
        outcome: { status: 'synced', remoteId: reading.image.name },
        line: `Uploaded ${image.filename}`,
      };
    }
    const reason = reading.status || 'unknown error';
    return {
      result: 'failed',
      outcome: { status: 'failed', error: reason },
      line: `Failed: ${image.filename} (${reason})`,
    };
  } catch (failure) {
    if (signal.aborted) return { result: 'cancelled', line: `Upload cancelled: ${image.filename}` };
    const text = failureText(failure);
    return {
      result: 'failed',
      outcome: { status: 'failed', error: text },
      line: `Error uploading ${image.filename}: ${text}`,
    };
  }
}

// What becomes of a file once its send has ended: its record (through `keep`), then its line.
async function settle(
  image: LocalFile,
  sent: Sent,
  context: RunContext,
  say: Say,
  keep: (outcome: FileOutcome) => Promise<void>,
): Promise<FileResult> {
  const judged = judge(image, sent, context.signal);
  if (judged.outcome) await keep(judged.outcome);
  say(judged.line);
  return judged.result;
}

// Reads and sends one file in the page, then settles it. The record is written as soon as the
// service has answered, before anything else, so that a run cut short later never sends it again.
async function uploadOne(image: LocalFile, context: RunContext, say: Say): Promise<FileResult> {
  const { deps, signal, token } = context;
  let sent: Sent;
  try {
    const bytes = await deps.readFile(image.path, signal);
    const file = new File([bytes], image.filename, { type: mediaTypeFor(image.filename) });
    say(uploadingLine(image, context));
    sent = {
      answer: await deps.uploadImage(file, token, targetOf(image, context).albumId, signal),
    };
  } catch (failure) {
    sent = { failure };
  }
  return settle(image, sent, context, say, (outcome) => record(context, image, outcome, say));
}

// Sends the images with `parallel` of them in flight, taken in list order. One at a time, each
// line is written as it happens; with several, a file's lines are written together when it is
// done, so that they never interleave with another file's.
async function uploadAll(
  images: readonly LocalFile[],
  parallel: number,
  context: RunContext,
  counted: (result: FileResult) => void,
): Promise<void> {
  let next = 0;
  const inFlight: string[] = [];
  const worker = async (): Promise<void> => {
    while (!context.signal.aborted) {
      const image = images[next];
      if (!image) return;
      next += 1;
      inFlight.push(image.filename);
      context.target.progress({ current: image.filename });
      const lines: string[] = [];
      const say: Say =
        parallel === 1
          ? (message) => context.target.log(message)
          : (message) => lines.push(message);
      const result = await uploadOne(image, context, say);
      for (const line of lines) context.target.log(line);
      inFlight.splice(inFlight.indexOf(image.filename), 1);
      counted(result);
      context.target.progress({ current: inFlight[0] ?? '' });
    }
  };
  await Promise.all(Array.from({ length: Math.min(parallel, images.length) }, worker));
}

// The host sends the images itself and writes their records as they end; each file's lines are
// written together when the host tells of its end, in the order the files ended. The
// "Uploading" line comes with them, except for a file that could not be read. The counts move once
// per piece of news. The images come in parts, each sent on as soon as its folder is there.
async function uploadAllThroughHost(
  sendFiles: NonNullable<SyncDeps['sendFiles']>,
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
  const settings = { token: context.token, parallel, hostJobId: context.hostJobId };
  try {
    for await (const news of sendFiles(withTargets(), settings, signal)) {
      // The host has written the records already; what is left is the lines and the counts.
      target.together(() => {
        for (const end of news.ended) {
          const image = handedOver[end.index];
          if (!image) continue;
          const sent: Sent =
            end.failure === undefined ? { answer: end.answer } : { failure: end.failure };
          if (end.failure === undefined || !isReadFailure(end.failure)) {
            target.log(uploadingLine(image, context));
          }
          const judged = judge(image, sent, signal);
          if (judged.outcome && end.recordFailure !== undefined && context.recordsMatter) {
            target.log(`Warning: Could not record ${image.filename}: ${end.recordFailure}`);
          }
          target.log(judged.line);
          count(judged.result);
        }
        if (news.ended.length > 0) show();
        const running = news.running[0];
        target.progress({
          current: (running === undefined ? undefined : handedOver[running]?.filename) ?? '',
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
  // "sync" sends what the job's options say; "retry-failed" only what failed in the latest run.
  mode: 'sync' | 'retry-failed';
  signal: AbortSignal;
}

const PLAIN_REQUEST: RunRequest = { mode: 'sync', signal: new AbortController().signal };

// The host's job for the page's job, or the failure text when there is none.
async function linkHostJob(job: SyncJob, deps: SyncDeps): Promise<number | { fails: string }> {
  try {
    return await deps.linkJob(job.localPath, job.albumId, job.folderName);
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
  if (deps.linkAndScan) {
    try {
      const { jobId, plan } = await deps.linkAndScan(
        job.localPath,
        job.albumId,
        job.folderName,
        only,
      );
      return { hostJobId: jobId, plan };
    } catch {
      // Told below, by the step that fails.
    }
  }
  return { hostJobId: await linkHostJob(job, deps) };
}

// What the scan gives a run: the files to send and those left out as unchanged.
async function scanForRun(
  job: SyncJob,
  deps: SyncDeps,
  only: FileSelection,
  hostJobId: number | { fails: string },
): Promise<SyncPlan> {
  if (typeof hostJobId === 'number') return deps.scanSyncFiles(hostJobId, only);
  // A plain run needs no records: without them it goes on as it always did.
  if (only === 'all') {
    const files = await deps.scanFolder(job.localPath);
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
  const only: FileSelection = retrying ? 'failed' : options.skipUnchanged ? 'changed' : 'all';
  let uploaded = 0;
  let failed = 0;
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
    plan = linked.plan ?? (await scanForRun(job, deps, only, hostJobId));
  } catch (failure) {
    const text = failureText(failure);
    target.log(`Scan error: ${text}`);
    target.log('Make sure the folder path is correct and readable.');
    target.update({ status: 'error', error: `Scan failed: ${text}` });
    return { status: 'error', uploaded, failed };
  }
  try {
    target.log(`Scan returned ${plan.scanned} total files`);
    const images = plan.files.filter((record) => isImageFile(record.filename));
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
      if (options.skipUnchanged) {
        target.log(`Skipped ${plan.unchanged} unchanged files`);
        alreadyThere = plan.unchanged;
      }
      if (total === 0) {
        target.log('No image files found. Check folder contents.');
        target.update({ status: 'idle', fileCount: 0, lastSync: deps.dateTime(), failedCount: 0 });
        return { status: 'idle', uploaded, failed };
      }
      target.update({ fileCount: total });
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
        recordsMatter: only !== 'all',
        signal,
      };
      const counts: Counts = {
        count(result) {
          if (result === 'uploaded') uploaded += 1;
          if (result === 'failed') failed += 1;
        },
        show() {
          target.update({ syncedCount: alreadyThere + uploaded });
          target.progress({ uploaded, failed });
        },
      };
      const counted = (result: FileResult) => {
        counts.count(result);
        counts.show();
      };
      if (deps.sendFiles) {
        // Folders that became ready while a part was being handed over go on in one call.
        const parts = asyncQueue<LocalFile[]>((waiting) => waiting.flat());
        await Promise.all([
          feedImages(parts, images, directories, context, parallelUploads),
          uploadAllThroughHost(deps.sendFiles, parts, parallelUploads, context, counts),
        ]);
      } else {
        await ensureFolders(
          directories,
          folders,
          parallelUploads,
          token,
          job,
          deps,
          target,
          signal,
        );
        if (signal.aborted) return stopped();
        await uploadAll(images, parallelUploads, context, counted);
      }
    } else {
      target.update({ syncedCount: alreadyThere });
    }
    if (signal.aborted) return stopped();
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
