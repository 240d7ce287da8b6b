// A run's album calls made by the host on its own kept connection to the service: a fetch from
// the page costs the web view and its network process several times what the upload of a small
// file costs the host, and a run with many sub-folders makes one per folder.
import { isRecord, textOf } from '../api/answers';
import { invokeCommand } from '../bridge';
import type { AlbumCalls, FolderMade } from './types';

// The host's answer for each folder; an entry it could not have written counts as failed.
function readFoldersMade(answer: unknown, count: number): FolderMade[] {
  const entries = Array.isArray(answer) ? answer : [];
  return Array.from({ length: count }, (_, at): FolderMade => {
    const entry: unknown = entries[at];
    if (isRecord(entry) && 'answer' in entry) return { answer: entry.answer };
    const failure = isRecord(entry) ? textOf(entry.failure) : '';
    return { failure: failure || 'Request failed' };
  });
}

export const hostAlbumCalls: AlbumCalls = {
  viewAlbum: (token, id, page, limit) =>
    invokeCommand('view_sync_album', { token, albumId: id, page, limit }),
  createFolder: (token, name, mainAlbumId, parentId) =>
    invokeCommand('create_sync_folder', { token, name, mainAlbumId, parentId }),
  createFolders: async (token, names, mainAlbumId, parentId) =>
    readFoldersMade(
      await invokeCommand('create_sync_folders', { token, names, mainAlbumId, parentId }),
      names.length,
    ),
};
