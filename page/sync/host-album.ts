// A run's album calls made by the host on its own kept connection to the service: a fetch from
// the page costs the web view and its network process several times what the upload of a small
// file costs the host, and a run with many sub-folders makes one per folder.
import { invokeCommand } from '../bridge';
import type { AlbumCalls } from './types';

export const hostAlbumCalls: AlbumCalls = {
  viewAlbum: (token, id, page, limit) =>
    invokeCommand('view_sync_album', { token, albumId: id, page, limit }),
  createFolder: (token, name, mainAlbumId, parentId) =>
    invokeCommand('create_sync_folder', { token, name, mainAlbumId, parentId }),
};
