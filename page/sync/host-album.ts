// A run's album calls, made by the host on its own kept connection to the service: a fetch from
// the page costs the web view and its network process several times what the upload of a small
// file costs the host, and a run with many sub-folders makes one per folder. The host reads the
// service's answers; the page gets the folders and ids.
import { isRecord } from '../api/answers';
import { invokeReading } from '../bridge';
import type { AlbumFolderRef, FolderMade, SyncPort } from './types';

const NO_ANSWER = 'Request failed';

const isText = (value: unknown): value is string => typeof value === 'string';

// An answer that does not fit is read entry by entry: entries without an id and name are left out.
function someAlbumFolders(answer: unknown): AlbumFolderRef[] | null {
  if (!Array.isArray(answer)) return null;
  return answer.flatMap((folder: unknown) =>
    isRecord(folder) && isText(folder.id) && isText(folder.name)
      ? [{ id: folder.id, name: folder.name }]
      : [],
  );
}

// The id of a folder made, or null when the answer names none that can be read.
function madeFolderId(answer: unknown): string | null {
  return isRecord(answer) && isText(answer.id) && answer.id !== '' ? answer.id : null;
}

// An entry that cannot be read counts as failed.
function folderMade(entry: unknown): FolderMade {
  if (isRecord(entry) && 'id' in entry) return { id: madeFolderId(entry) };
  const failure = isRecord(entry) && isText(entry.failure) ? entry.failure : '';
  return { failure: failure || NO_ANSWER };
}

export const albumFolders: SyncPort['albumFolders'] = async (token, albumId, page, limit) =>
  invokeReading('view_sync_album', { token, albumId, page, limit }, someAlbumFolders);

export const createFolder: SyncPort['createFolder'] = async (token, name, mainAlbumId, parentId) =>
  (
    await invokeReading('create_sync_folder', { token, name, mainAlbumId, parentId }, (answer) => ({
      id: madeFolderId(answer),
    }))
  ).id;

// An entry for each name; one the host left out, or could not have written, counts as failed.
export const createFolders: SyncPort['createFolders'] = async (
  token,
  names,
  mainAlbumId,
  parentId,
) => {
  const made = await invokeReading(
    'create_sync_folders',
    { token, names: [...names], mainAlbumId, parentId },
    (answer) => (Array.isArray(answer) ? answer.map(folderMade) : []),
  );
  return names.map((_, at) => folderMade(made[at]));
};
