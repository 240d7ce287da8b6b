import { isRecord } from '../api/answers';
import type { StoredLog } from './job-log';
import type { SyncJob } from './types';

export const SYNC_JOBS_KEY = 'tavrin_sync_jobs';

export interface LoadedJob {
  job: SyncJob;
  log: string[];
  dropped: number;
}

// Records are taken as stored; only entries that are not objects at all are left out, since no
// view could show them.
export function loadStoredJobs(storage: Storage): LoadedJob[] {
  let parsed: unknown;
  try {
    const text = storage.getItem(SYNC_JOBS_KEY);
    if (!text) return [];
    parsed = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed.filter(isRecord).map((stored) => {
    const { log, logDropped, ...job } = stored;
    return {
      job: job as unknown as SyncJob,
      log: Array.isArray(log) ? log.map(String) : [],
      dropped: typeof logDropped === 'number' && logDropped > 0 ? logDropped : 0,
    };
  });
}

export function storedJobsText(jobs: readonly SyncJob[], logOf: (id: string) => StoredLog): string {
  return JSON.stringify(
    jobs.map((job) => {
      const { log, logDropped } = logOf(job.id);
      return logDropped > 0 ? { ...job, log, logDropped } : { ...job, log };
    }),
  );
}
