import { readAlbumContents, readCreatedFolderId, readUploadAnswer } from '../api/answers';
import { failureText } from './failure-text';
import { isImageFile, mediaTypeFor } from './image-files';
import { jobOptions } from './job-options';
import type {
  FileOutcome,
  FileSelection,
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

async function ensureFolder(
  directory: string,
  folders: Map<string, string>,
  token: string,
  job: SyncJob,
  deps: SyncDeps,
  target: RunTarget,
): Promise<void> {
  const existing = folders.get(directory);
  if (existing !== undefined) {
    target.log(`Folder "${directory}" already exists → ${existing}`);
    return;
  }
  target.log(`Creating folder: ${directory}`);
  try {
    const id = readCreatedFolderId(
      await deps.createFolder(token, directory, job.albumId, job.albumId),
    );
    if (id === null) {
      target.log(`Warning: Could not create folder "${directory}", uploading to root`);
      return;
    }
    folders.set(directory, String(id));
    target.log(`Created folder "${directory}" → ${id}`);
  } catch (failure) {
    target.log(`Warning: Failed to create folder "${directory}": ${failureText(failure)}`);
  }
}

type FileResult = 'uploaded' | 'failed' | 'cancelled';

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

// Reads and sends one file, saying "Uploading" once its bytes have been read; answers the
// service's answer, unread.
async function send(image: LocalFile, context: RunContext, say: Say): Promise<unknown> {
  const { deps, folders, job, signal, token } = context;
  const folderId = image.relative_dir ? folders.get(image.relative_dir) : undefined;
  const targetId = folderId ?? job.albumId;
  const label = folderId === undefined ? '(root)' : `${image.relative_dir}/`;
  const uploading = () => say(`Uploading ${image.filename} → ${label}`);
  if (!deps.sendFile) {
    const bytes = await deps.readFile(image.path, signal);
    const file = new File([bytes], image.filename, { type: mediaTypeFor(image.filename) });
    uploading();
    return deps.uploadImage(file, token, targetId, signal);
  }
  // The host reads and sends in one call, so the line waits for its answer: the log stays line
  // for line what the page's own read and upload write.
  try {
    const answer = await deps.sendFile(image, token, targetId, signal);
    uploading();
    return answer;
  } catch (failure) {
    if (!isReadFailure(failure)) uploading();
    throw failure;
  }
}

// Sends one file. The record is written as soon as the service has answered, before anything
// else, so that a run cut short later never sends it again.
async function uploadOne(image: LocalFile, context: RunContext, say: Say): Promise<FileResult> {
  const { signal } = context;
  try {
    const answer = await send(image, context, say);
    const reading = readUploadAnswer(answer);
    if (reading.kind === 'unreadable') throw new Error('The answer holds no files record');
    if (reading.kind === 'uploaded') {
      await record(context, image, { status: 'synced', remoteId: reading.image.name }, say);
      say(`Uploaded ${image.filename}`);
      return 'uploaded';
    }
    const reason = reading.status || 'unknown error';
    await record(context, image, { status: 'failed', error: reason }, say);
    say(`Failed: ${image.filename} (${reason})`);
    return 'failed';
  } catch (failure) {
    if (signal.aborted) {
      say(`Upload cancelled: ${image.filename}`);
      return 'cancelled';
    }
    const text = failureText(failure);
    await record(context, image, { status: 'failed', error: text }, say);
    say(`Error uploading ${image.filename}: ${text}`);
    return 'failed';
  }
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
  const hostJobId = await linkHostJob(job, deps);
  if (typeof hostJobId === 'number' && hostJobId !== job.hostJobId) {
    target.update({ hostJobId });
  }
  let plan: SyncPlan;
  try {
    plan = await scanForRun(job, deps, only, hostJobId);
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
      for (const directory of directories) {
        if (signal.aborted) return stopped();
        if (directory) await ensureFolder(directory, folders, token, job, deps, target);
      }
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
      await uploadAll(images, options.parallelUploads, context, (result) => {
        if (result === 'uploaded') uploaded += 1;
        if (result === 'failed') failed += 1;
        target.update({ syncedCount: alreadyThere + uploaded });
        target.progress({ uploaded, failed });
      });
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
