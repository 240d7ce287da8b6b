import type { CreateFolderAnswer, UploadAnswer, ViewAlbumAnswer } from '../api/types';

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

// Everything a run reaches outside the page, so that tests can stand in for each of them.
export interface SyncDeps {
  scanFolder(path: string): Promise<LocalFile[]>;
  readFile(path: string): Promise<Uint8Array<ArrayBuffer>>;
  viewAlbum(token: string, id: string, page: number, limit: number): Promise<ViewAlbumAnswer>;
  createFolder(
    token: string,
    name: string,
    mainAlbumId: string,
    parentId: string,
  ): Promise<CreateFolderAnswer>;
  uploadImage(file: File, token: string, albumId: string): Promise<UploadAnswer>;
  notify(title: string, body: string): Promise<void>;
  console(line: string): void;
  // Runs the callback once after the delay; the returned function cancels it.
  schedule(callback: () => void, delayMs: number): () => void;
  // Local time of day with seconds, and local date and time, in the user's locale.
  timeOfDay(): string;
  dateTime(): string;
}
