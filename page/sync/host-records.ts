import { invokeCommand } from '../bridge';
import type { SyncRecords } from './types';

// The host's file records of each job, through the bridge.
export const hostRecords: SyncRecords = {
  linkJob: async (localPath, albumId, folderName) =>
    (await invokeCommand<{ id: number }>('link_sync_job', { localPath, albumId, folderName })).id,
  scanSyncFiles: (hostJobId, only) => invokeCommand('scan_sync_files', { jobId: hostJobId, only }),
  linkAndScan: (localPath, albumId, folderName, only) =>
    invokeCommand('link_and_scan_sync_files', { localPath, albumId, folderName, only }),
  recordFile: async (hostJobId, file, outcome) => {
    await invokeCommand('record_sync_file', {
      jobId: hostJobId,
      path: file.path,
      filename: file.filename,
      modifiedAt: file.modified_at,
      size: file.size,
      status: outcome.status,
      remoteId: outcome.status === 'synced' && outcome.remoteId ? outcome.remoteId : null,
      error: outcome.status === 'failed' ? outcome.error : null,
    });
  },
  removeHostJob: async (hostJobId) => {
    await invokeCommand('remove_sync_job', { jobId: hostJobId });
  },
};
