// What a sync run reaches on the page's host: the bridge, the console, timers and the user's
// locale; and the page-wide hooks that keep the store's state safe and visible.
import { notify } from '../bridge/notification';
import { scanFolder } from './bridge-files';
import { consoleEcho } from './console-echo';
import { hostAlbumCalls } from './host-album';
import { flushWhenHidden } from './flush-on-hide';
import { hostRecords } from './host-records';
import { sendFilesThroughHost } from './host-upload';
import { readLocalFile } from './local-file-bytes';
import { localTimeTexts } from './local-time';
import type { SyncJobsStore } from './store';
import type { SyncHost } from './types';
import { followRunsInTitle } from './window-title';

const localTime = localTimeTexts();

export const pageSyncHost: SyncHost = {
  ...hostRecords,
  scanFolder,
  readFile: (path, signal) => readLocalFile(path, signal),
  sendFiles: (files, settings, signal) => sendFilesThroughHost(files, settings, signal),
  albumCalls: hostAlbumCalls,
  notify,
  console: consoleEcho((line) => console.log(line)),
  schedule: (callback, delayMs) => {
    const handle = window.setTimeout(callback, delayMs);
    return () => window.clearTimeout(handle);
  },
  timeOfDay: () => localTime.timeOfDay(),
  dateTime: () => localTime.dateTime(),
};

export function followSyncInPage(store: SyncJobsStore): void {
  flushWhenHidden(() => store.flush(), window, document);
  followRunsInTitle(store.running, document);
}
