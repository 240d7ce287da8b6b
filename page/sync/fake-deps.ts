// Stand-ins for everything a run reaches outside the page, for tests.
import type { LocalFile, SyncDeps } from './types';

export const FOLDER = '/home/u/Photos';
export const TIME_OF_DAY = '9:05:07 AM';
export const DATE_TIME = '3/4/2026, 9:05:07 AM';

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
  readFile?: (path: string) => Promise<Blob>;
  upload?: (file: File, target: string) => Promise<unknown>;
  notify?: (title: string, body: string) => Promise<void>;
}

export interface FakeWorld {
  deps: SyncDeps;
  console: string[];
  sent: SentFile[];
  created: { name: string; mainAlbumId: string; parentId: string }[];
  albumViews: { id: string; page: number; limit: number }[];
  notifications: [string, string][];
  timers: { callback: () => void; delayMs: number; cancelled: boolean }[];
  // Runs the timers that are due, as the page's timer would.
  runTimers(): void;
}

export function fakeWorld(options: FakeWorldOptions = {}): FakeWorld {
  const world: FakeWorld = {
    console: [],
    sent: [],
    created: [],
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
        const scan = options.scan ?? [];
        if ('fails' in scan) throw scan.fails;
        return scan;
      },
      readFile: options.readFile ?? (async () => new Blob([new Uint8Array([1, 2, 3])])),
      viewAlbum: async (_token, id, page, limit) => {
        world.albumViews.push({ id, page, limit });
        return options.viewAlbum ? options.viewAlbum(id) : { success: true, data: { folders: [] } };
      },
      createFolder: async (_token, name, mainAlbumId, parentId) => {
        world.created.push({ name, mainAlbumId, parentId });
        if (options.createFolder) return options.createFolder(name);
        return { success: true, data: { folder: { id: `id:${name}` } } };
      },
      uploadImage: async (file, _token, target) => {
        const bytes = Array.from(new Uint8Array(await readBlob(file)));
        world.sent.push({ name: file.name, type: file.type, bytes, target });
        return options.upload ? options.upload(file, target) : { files: { code: 200 } };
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
  return world;
}
