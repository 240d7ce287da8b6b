// The host's scans and file records of each job, through the bridge.
import { invokeCommand } from '../bridge';
import type { LocalFile, SyncPort } from './types';

export const linkAndScan: SyncPort['linkAndScan'] = (localPath, albumId, folderName, only) =>
  invokeCommand('link_and_scan_sync_files', { localPath, albumId, folderName, only });

export const linkJob: SyncPort['linkJob'] = async (localPath, albumId, folderName) =>
  (await invokeCommand<{ id: number }>('link_sync_job', { localPath, albumId, folderName })).id;

export const scanSyncFiles: SyncPort['scanSyncFiles'] = (hostJobId, only) =>
  invokeCommand('scan_sync_files', { jobId: hostJobId, only });

export function scanFolder(path: string): Promise<LocalFile[]> {
  return invokeCommand<LocalFile[]>('scan_folder', { path });
}

export const removeHostJob: SyncPort['removeHostJob'] = async (hostJobId) => {
  await invokeCommand('remove_sync_job', { jobId: hostJobId });
};
