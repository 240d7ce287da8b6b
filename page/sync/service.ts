import type { ServiceClient } from '../api/client';
import type { SyncService } from './types';

export type SyncServiceClient = Pick<ServiceClient, 'viewAlbum' | 'createFolder' | 'uploadImage'>;

// A run sends each file without progress reports; Stop cancels it through the signal.
export function syncService(client: SyncServiceClient): SyncService {
  return {
    viewAlbum: (token, id, page, limit) => client.viewAlbum(token, id, page, limit),
    createFolder: (token, name, mainAlbumId, parentId) =>
      client.createFolder(token, name, mainAlbumId, parentId),
    uploadImage: (file, token, albumId, signal) =>
      client.uploadImage(file, signal ? { token, albumId, signal } : { token, albumId }),
  };
}
