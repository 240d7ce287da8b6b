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
  // The host's job that keeps this job's file records; written by a run.
  hostJobId?: number;
  // Files that failed in the latest run, the ones "Retry failed" sends again.
  failedCount?: number;
}

export type SyncJobChanges = Partial<Omit<SyncJob, 'id'>>;

// What the folder scan answers for each image file.
export interface LocalFile {
  path: string;
  filename: string;
  relative_dir: string;
  modified_at: string;
  size: number;
}

// Where a running job stands, for its progress bar and the window title.
export interface RunProgress {
  readonly folderName: string;
  readonly total: number;
  readonly uploaded: number;
  readonly failed: number;
  // Name of the file being read or sent; empty between files.
  readonly current: string;
}

// The service calls a run makes. Answers arrive unread and go through the api's readers.
export interface SyncService {
  viewAlbum(token: string, id: string, page: number, limit: number): Promise<unknown>;
  createFolder(
    token: string,
    name: string,
    mainAlbumId: string,
    parentId: string,
  ): Promise<unknown>;
  uploadImage(file: File, token: string, albumId: string, signal?: AbortSignal): Promise<unknown>;
  // When present, makes several folders at once in one call, each answered or failed on its own,
  // in the order asked.
  createFolders?(
    token: string,
    names: readonly string[],
    mainAlbumId: string,
    parentId: string,
  ): Promise<FolderMade[]>;
}

// How the making of one folder ended: the service's answer, unread, or the failure text.
export type FolderMade = { answer: unknown } | { failure: string };

export type AlbumCalls = Pick<SyncService, 'viewAlbum' | 'createFolder' | 'createFolders'>;

// What a host scan of a job's folder answers: the files a run must send, and how many it leaves
// out because they are recorded as uploaded unchanged.
export interface SyncPlan {
  scanned: number;
  unchanged: number;
  files: LocalFile[];
}

export type FileSelection = 'all' | 'changed' | 'failed';

export type FileOutcome =
  { status: 'synced'; remoteId: string } | { status: 'failed'; error: string };

// The host's records of the files each job has sent.
export interface SyncRecords {
  // The host's job for the folder and album; fails when the folder's job targets another album.
  linkJob(localPath: string, albumId: string, folderName: string): Promise<number>;
  scanSyncFiles(hostJobId: number, only: FileSelection): Promise<SyncPlan>;
  // Both at once, when the host offers it: the scan starts without a round trip through the page.
  linkAndScan?(
    localPath: string,
    albumId: string,
    folderName: string,
    only: FileSelection,
  ): Promise<{ jobId: number; plan: SyncPlan }>;
  recordFile(hostJobId: number, file: LocalFile, outcome: FileOutcome): Promise<void>;
  removeHostJob(hostJobId: number): Promise<void>;
}

// One file of a run the host sends itself, and the album or folder it goes to.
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
}

// How one file of a host run ended, by its place in the list: the service's answer, unread, or
// the failure text; and the text of a record that could not be written.
export interface HostRunEnd {
  index: number;
  answer?: unknown;
  failure?: string;
  recordFailure?: string;
}

// What a host run has to say since the last news: the files that ended, in the order they ended,
// the files in flight, and whether the run is over.
export interface HostRunNews {
  ended: HostRunEnd[];
  running: number[];
  done: boolean;
}

// What a run reaches on the page's host.
export interface SyncHost extends SyncRecords {
  scanFolder(path: string): Promise<LocalFile[]>;
  // The file's bytes; aborting the signal cancels the read ("Upload cancelled").
  readFile(path: string, signal?: AbortSignal): Promise<Blob>;
  // When present, the host reads and sends the files itself, `parallel` at a time, and the run
  // uses neither readFile nor uploadImage. The files come in parts, each sent on as soon as it
  // comes; they are numbered across parts in order. Aborting the signal cancels the files in
  // flight ("Upload cancelled") and starts no other.
  sendFiles?(
    parts: AsyncIterable<readonly HostRunFile[]>,
    settings: HostRunSettings,
    signal: AbortSignal,
  ): AsyncIterable<HostRunNews>;
  // When present, the run's album calls go through the host instead of the page's client.
  albumCalls?: AlbumCalls;
  notify(title: string, body: string): Promise<void>;
  console(line: string): void;
  // Runs the callback once after the delay; the returned function cancels it.
  schedule(callback: () => void, delayMs: number): () => void;
  // Local time of day with seconds, and local date and time, in the user's locale.
  timeOfDay(): string;
  dateTime(): string;
}

// Everything a run reaches outside the page, so that tests can stand in for each part.
export type SyncDeps = SyncService & SyncHost;
