// The host's scans and file records of each job, through the bridge.
import { invoke, invokeReading } from '../bridge';
import type { SyncPort } from './types';

const UNREADABLE_SCAN = 'The scan could not be read';

const unreadableScan = (): never => {
  throw new Error(UNREADABLE_SCAN);
};

export const linkAndScan: SyncPort['linkAndScan'] = async (localPath, albumId, folderName, only) =>
  invokeReading(
    'link_and_scan_sync_files',
    { localPath, albumId, folderName, only },
    unreadableScan,
  );

export const linkJob: SyncPort['linkJob'] = async (localPath, albumId, folderName) =>
  (await invoke('link_sync_job', { localPath, albumId, folderName })).id;

export const scanSyncFiles: SyncPort['scanSyncFiles'] = async (hostJobId, only) =>
  invokeReading('scan_sync_files', { jobId: hostJobId, only }, unreadableScan);

export const scanFolder: SyncPort['scanFolder'] = async (path) =>
  invokeReading('scan_folder', { path }, unreadableScan);

export const removeHostJob: SyncPort['removeHostJob'] = async (hostJobId) => {
  await invoke('remove_sync_job', { jobId: hostJobId });
};
