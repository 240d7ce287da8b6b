// A run's album calls, made by the host on its own kept connection to the service: a fetch from
// the page costs the web view and its network process several times what the upload of a small
// file costs the host, and a run with many sub-folders makes one per folder. The host reads the
// service's answers; the page gets the folders and ids.
import { invokeCommand } from '../bridge';
import { readAlbumFolders, readFolderMade, readMadeFolderId } from './host-answers';
import type { SyncPort } from './types';

export const albumFolders: SyncPort['albumFolders'] = async (token, albumId, page, limit) =>
  readAlbumFolders(await invokeCommand('view_sync_album', { token, albumId, page, limit }));

export const createFolder: SyncPort['createFolder'] = async (token, name, mainAlbumId, parentId) =>
  readMadeFolderId(
    await invokeCommand('create_sync_folder', { token, name, mainAlbumId, parentId }),
  );

// An entry for each name; one the host could not have written counts as failed.
export const createFolders: SyncPort['createFolders'] = async (
  token,
  names,
  mainAlbumId,
  parentId,
) => {
  const answer = await invokeCommand('create_sync_folders', {
    token,
    names,
    mainAlbumId,
    parentId,
  });
  const entries: unknown[] = Array.isArray(answer) ? answer : [];
  return names.map((_, at) => readFolderMade(entries[at]));
};
