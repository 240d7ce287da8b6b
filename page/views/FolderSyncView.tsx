import { AuthStore } from '../api/auth-store';
import { listAlbums } from '../api/client';
import { openDialog } from '../bridge';
import { pageLocation } from '../router';
import { syncJobs } from '../sync/instance';
import { FolderSync, type FolderSyncSources } from './sync/FolderSync';
import { FOLDER_CHOOSER, chosenPath } from './sync/folder-choice';

// Everything the view takes from the page's stores and services, in one place.
function useFolderSyncSources(): FolderSyncSources {
  return {
    token: AuthStore.token.value,
    search: pageLocation.value.search,
    sync: syncJobs,
    listAlbums,
    chooseFolder: async () => chosenPath(await openDialog(FOLDER_CHOOSER)),
  };
}

export function FolderSyncView() {
  return <FolderSync {...useFolderSyncSources()} />;
}
