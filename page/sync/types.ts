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
  uploadImage(file: File, token: string, albumId: string): Promise<unknown>;
}

// What a run reaches on the page's host.
export interface SyncHost {
  scanFolder(path: string): Promise<LocalFile[]>;
  // The file's bytes; aborting the signal cancels the read ("Upload cancelled").
  readFile(path: string, signal?: AbortSignal): Promise<Blob>;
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
