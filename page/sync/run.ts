import { readAlbumContents, readCreatedFolderId, readUploadAnswer } from '../api/answers';
import { failureText } from './failure-text';
import { isImageFile, mediaTypeFor } from './image-files';
import type { LocalFile, RunProgress, SyncDeps, SyncJob, SyncJobChanges } from './types';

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

// Sends one file; true when the service took it.
async function uploadOne(
  image: LocalFile,
  folders: Map<string, string>,
  token: string,
  job: SyncJob,
  deps: SyncDeps,
  target: RunTarget,
): Promise<boolean> {
  try {
    const bytes = await deps.readFile(image.path);
    const file = new File([bytes], image.filename, { type: mediaTypeFor(image.filename) });
    const folderId = image.relative_dir ? folders.get(image.relative_dir) : undefined;
    const label = folderId === undefined ? '(root)' : `${image.relative_dir}/`;
    target.log(`Uploading ${image.filename} → ${label}`);
    const reading = readUploadAnswer(await deps.uploadImage(file, token, folderId ?? job.albumId));
    if (reading.kind === 'unreadable') throw new Error('The answer holds no files record');
    if (reading.kind === 'uploaded') {
      target.log(`Uploaded ${image.filename}`);
      return true;
    }
    target.log(`Failed: ${image.filename} (${reading.status || 'unknown error'})`);
    return false;
  } catch (failure) {
    target.log(`Error uploading ${image.filename}: ${failureText(failure)}`);
    return false;
  }
}

// One run of a job that has already been marked "syncing" with an empty log.
export async function carryOutRun(
  job: SyncJob,
  token: string,
  deps: SyncDeps,
  target: RunTarget,
): Promise<RunOutcome> {
  let uploaded = 0;
  let failed = 0;
  target.log(`Starting sync for folder: ${job.localPath}`);
  target.log(`Target album: ${job.albumId}`);
  target.log('Scanning folder...');
  let scanned: LocalFile[];
  try {
    scanned = await deps.scanFolder(job.localPath);
  } catch (failure) {
    const text = failureText(failure);
    target.log(`Scan error: ${text}`);
    target.log('Make sure the folder path is correct and readable.');
    target.update({ status: 'error', error: `Scan failed: ${text}` });
    return { status: 'error', uploaded, failed };
  }
  try {
    target.log(`Scan returned ${scanned.length} total files`);
    const images = scanned.filter((record) => isImageFile(record.filename));
    target.log(`Found ${images.length} image files (jpg, png, gif, webp, ico)`);
    if (images.length === 0) {
      target.log('No image files found. Check folder contents.');
      target.update({ status: 'idle', fileCount: 0, lastSync: deps.dateTime() });
      return { status: 'idle', uploaded, failed };
    }
    target.update({ fileCount: images.length });
    target.progress({ total: images.length });

    const directories = directoriesInOrder(images);
    if (directories.length > 1) {
      target.log(`Found ${directories.length} subdirectories:`);
      for (const directory of directories) target.log(`  ${directory || '(root)'}`);
    }
    target.log('Checking existing folders...');
    const folders = await existingFolders(token, job, deps, target);
    for (const directory of directories) {
      if (directory) await ensureFolder(directory, folders, token, job, deps, target);
    }

    for (const image of images) {
      target.progress({ current: image.filename });
      if (await uploadOne(image, folders, token, job, deps, target)) uploaded += 1;
      else failed += 1;
      target.update({ syncedCount: uploaded });
      target.progress({ uploaded, failed, current: '' });
    }
    target.log(`Sync complete: ${uploaded} uploaded, ${failed} failed`);
    target.update({ status: 'idle', lastSync: deps.dateTime() });
    return { status: 'idle', uploaded, failed };
  } catch (failure) {
    const text = failureText(failure);
    target.log(`Sync error: ${text}`);
    target.update({ status: 'error', error: text });
    return { status: 'error', uploaded, failed };
  }
}
