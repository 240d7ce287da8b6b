// The host's scans and file records of each job, through the bridge.
import { isRecord } from '../api/answers';
import { invokeCommand } from '../bridge';
import { readLocalFiles, readSyncPlan } from './host-answers';
import type { SyncPort } from './types';

const UNREADABLE_SCAN = 'The scan could not be read';

function readOrFail<T>(value: T | null): T {
  if (value === null) throw new Error(UNREADABLE_SCAN);
  return value;
}

export const linkAndScan: SyncPort['linkAndScan'] = async (
  localPath,
  albumId,
  folderName,
  only,
) => {
  const answer = await invokeCommand('link_and_scan_sync_files', {
    localPath,
    albumId,
    folderName,
    only,
  });
  const jobId = isRecord(answer) && typeof answer.jobId === 'number' ? answer.jobId : null;
  const plan = isRecord(answer) ? readSyncPlan(answer.plan) : null;
  return { jobId: readOrFail(jobId), plan: readOrFail(plan) };
};

export const linkJob: SyncPort['linkJob'] = async (localPath, albumId, folderName) =>
  (await invokeCommand<{ id: number }>('link_sync_job', { localPath, albumId, folderName })).id;

export const scanSyncFiles: SyncPort['scanSyncFiles'] = async (hostJobId, only) =>
  readOrFail(readSyncPlan(await invokeCommand('scan_sync_files', { jobId: hostJobId, only })));

export const scanFolder: SyncPort['scanFolder'] = async (path) =>
  readOrFail(readLocalFiles(await invokeCommand('scan_folder', { path })));

export const removeHostJob: SyncPort['removeHostJob'] = async (hostJobId) => {
  await invokeCommand('remove_sync_job', { jobId: hostJobId });
};
