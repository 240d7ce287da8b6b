import { listAlbums } from '../api/client';
import { openDialog } from '../bridge';
import { pageLocation } from '../router';
import { useStores } from '../stores/context';
import { FolderSync, type FolderSyncSources } from './sync/FolderSync';
import { FOLDER_CHOOSER, chosenPath } from './sync/folder-choice';

// Everything the view takes from the page's stores and services, in one place.
function useFolderSyncSources(): FolderSyncSources {
  const { auth, syncJobs } = useStores();
  return {
    token: auth.token.value,
    search: pageLocation.value.search,
    sync: syncJobs,
    listAlbums,
    chooseFolder: async () => chosenPath(await openDialog(FOLDER_CHOOSER)),
  };
}

export function FolderSyncView() {
  return <FolderSync {...useFolderSyncSources()} />;
}
