// The page's one sync jobs store, wired to local storage, the bridge and the service.
import { createFolder, uploadImage, viewAlbum } from '../api/client';
import { notify } from '../bridge/notification';
import { readFileBytes, scanFolder } from './bridge-files';
import { flushWhenHidden } from './flush-on-hide';
import { createSyncJobsStore } from './store';
import { followRunsInTitle } from './window-title';

export const syncJobs = createSyncJobsStore(window.localStorage, {
  scanFolder,
  readFile: readFileBytes,
  viewAlbum,
  createFolder,
  uploadImage: (file, token, albumId) => uploadImage(file, token, albumId),
  notify,
  console: (line) => console.log(line),
  schedule: (callback, delayMs) => {
    const handle = window.setTimeout(callback, delayMs);
    return () => window.clearTimeout(handle);
  },
  timeOfDay: () => new Date().toLocaleTimeString(),
  dateTime: () => new Date().toLocaleString(),
});

flushWhenHidden(() => syncJobs.flush(), window, document);
followRunsInTitle(syncJobs.running, document);
