// What a sync run reaches on the page's host: the bridge, the console, timers and the user's
// locale; and the page-wide hooks that keep the store's state safe and visible.
import { notify } from '../bridge/notification';
import { setCloseQuestion } from '../bridge/window';
import { askBeforeClosingWhileRunning } from './close-question';
import { consoleEcho } from './console-echo';
import { flushWhenHidden } from './flush-on-hide';
import { albumFolders, createFolder, createFolders } from './host-album';
import { linkAndScan, linkJob, removeHostJob, scanFolder, scanSyncFiles } from './host-records';
import { sendFilesThroughHost } from './host-upload';
import { localTimeTexts } from './local-time';
import type { SyncJobsStore } from './store';
import type { SyncDeps, SyncPort } from './types';
import { followRunsInTitle } from './window-title';

const localTime = localTimeTexts();

export const bridgeSyncPort: SyncPort = {
  linkAndScan,
  linkJob,
  scanSyncFiles,
  scanFolder,
  removeHostJob,
  albumFolders,
  createFolder,
  createFolders,
  sendFiles: (files, settings, signal) => sendFilesThroughHost(files, settings, signal),
};

export const pageSyncDeps: SyncDeps = {
  host: bridgeSyncPort,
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
  if (window.__TAVRIN_BRIDGE__) askBeforeClosingWhileRunning(store.running, setCloseQuestion);
}
