// One job as the page keeps it. The log lives beside the record (see job-log.ts), so that a new
// line does not replace the record.
export interface SyncJob {
  id: string;
  localPath: string;
  albumId: string;
  folderName: string;
  status: string;
  fileCount: number;
  syncedCount: number;
  lastSync?: string;
  error?: string;
  // Options; absent on jobs stored before they existed (read them through jobOptions).
  skipUnchanged?: boolean;
  parallelUploads?: number;
  stripMetadata?: boolean;
  skipDuplicates?: boolean;
  // The host's job that keeps this job's file records; written by a run.
  hostJobId?: number;
  // Files that failed in the latest run, the ones "Retry failed" sends again.
  failedCount?: number;
}

export type SyncJobChanges = Partial<Omit<SyncJob, 'id'>>;

// What the folder scan answers for each image file, and what a host scan of a job's folder
// answers: the files a run must send, and how many it leaves out because they are recorded as
// uploaded unchanged.
import type { LocalFile, SyncPlan } from '../bridge/contract';

export type { LocalFile, SyncPlan };

// Where a running job stands, for its progress bar and the window title.
export interface RunProgress {
  readonly folderName: string;
  readonly total: number;
  readonly uploaded: number;
  readonly failed: number;
  // Names of the files being read or sent, several with parallel uploads; none between files.
  readonly sending: readonly string[];
}

export type FileSelection = 'all' | 'changed' | 'failed';

// An album's sub-folder, as the host reads it from the service's answer.
export interface AlbumFolderRef {
  id: string;
  name: string;
}

// How the making of one folder ended: the new folder's id (null when the service's answer names
// none), or the failure text.
export type FolderMade = { id: string | null } | { failure: string };

// One file of a run the host sends, and the album or folder it goes to.
export interface HostRunFile {
  file: LocalFile;
  albumId: string;
}

export interface HostRunSettings {
  token: string;
  // Files in flight at once, 1 to 8.
  parallel: number;
  // With a host job, the host writes each file's record as its upload ends.
  hostJobId?: number;
  // JPEG, PNG and WebP files go without their location and camera data.
  stripMetadata?: boolean;
  // With a host job: a file whose content the job sent before ends 'duplicate', unsent.
  skipDuplicates?: boolean;
}

// How one file of a host run ended, as the host judged it: uploaded (with the service's name of
// the image), refused by the service, failed without a usable answer, not readable (so never sent)
// or cancelled; `reason` is the text the log shows.
export type FileEnd =
  | { outcome: 'uploaded' | 'duplicate'; image: string | null }
  | { outcome: 'refused' | 'failed' | 'unreadable'; reason: string }
  | { outcome: 'cancelled' };

// A file that ended, by its place in the list, and the text of a record that could not be written.
// `notice` tells why a file's location and camera data went with it after all.
export type HostRunEnd = FileEnd & { index: number; recordFailure?: string; notice?: string };

// What a host run has to say since the last news: the files that ended, in the order they ended,
// the files in flight, and whether the run is over.
export interface HostRunNews {
  ended: HostRunEnd[];
  running: number[];
  done: boolean;
  // Files that failed for a while and go again after a wait, by their index.
  retries?: { index: number; seconds: number; reason: string }[];
}

// Everything a run asks of the host, which keeps the job's file records and makes the service
// calls on its own connections.
export interface SyncPort {
  // The host's job for the folder and album, and the scan of the files a run must send, in one
  // call; fails as whichever failed.
  linkAndScan(
    localPath: string,
    albumId: string,
    folderName: string,
    only: FileSelection,
  ): Promise<{ jobId: number; plan: SyncPlan }>;
  // The same one by one: the host's job fails when the folder's job targets another album.
  linkJob(localPath: string, albumId: string, folderName: string): Promise<number>;
  scanSyncFiles(hostJobId: number, only: FileSelection): Promise<SyncPlan>;
  // Every image under the folder, without records.
  scanFolder(path: string): Promise<LocalFile[]>;
  removeHostJob(hostJobId: number): Promise<void>;
  // The album's sub-folders, or null when the service's answer is not a success.
  albumFolders(
    token: string,
    albumId: string,
    page: number,
    limit: number,
  ): Promise<AlbumFolderRef[] | null>;
  // The new folder's id, or null when the service's answer names none; fails with the failure
  // text.
  createFolder(
    token: string,
    name: string,
    mainAlbumId: string,
    parentId: string,
  ): Promise<string | null>;
  // Several folders in one call, each made or failed on its own, in the order asked.
  createFolders(
    token: string,
    names: readonly string[],
    mainAlbumId: string,
    parentId: string,
  ): Promise<FolderMade[]>;
  // The host reads and sends the files itself, `parallel` at a time, and writes their records.
  // The files come in parts, each sent on as soon as it comes; they are numbered across parts in
  // order. Aborting the signal cancels the files in flight and starts no other.
  sendFiles(
    parts: AsyncIterable<readonly HostRunFile[]>,
    settings: HostRunSettings,
    signal: AbortSignal,
  ): AsyncIterable<HostRunNews>;
}

// Everything a run reaches outside the page, so that tests can stand in for each part.
export interface SyncDeps {
  host: SyncPort;
  notify(title: string, body: string): Promise<void>;
  console(line: string): void;
  // Runs the callback once after the delay; the returned function cancels it.
  schedule(callback: () => void, delayMs: number): () => void;
  // Local time of day with seconds, and local date and time, in the user's locale.
  timeOfDay(): string;
  dateTime(): string;
}
