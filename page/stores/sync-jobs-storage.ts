// The sync jobs in storage: one text under "tavrin_sync_jobs", the list of jobs each with the
// stored part of its log. Writes are coalesced: status changes go at once, log lines and counters
// at most SAVE_DELAY_MS later.
import { signal, type ReadonlySignal } from '@preact/signals';
import { isRecord } from '../api/answers';
import type { StoredLog } from '../sync/job-log';
import type { SyncJob } from '../sync/types';

export const SYNC_JOBS_KEY = 'tavrin_sync_jobs';

// Log lines and counters reach storage at most this often; starts, ends and user actions at once.
export const SAVE_DELAY_MS = 500;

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

function storedJobsText(jobs: readonly SyncJob[], logOf: (id: string) => StoredLog): string {
  return JSON.stringify(
    jobs.map((job) => {
      const { log, logDropped } = logOf(job.id);
      return logDropped > 0 ? { ...job, log, logDropped } : { ...job, log };
    }),
  );
}

// What is written: the jobs as they are now, each with the stored part of its log.
export interface StoredJobsSource {
  jobs(): readonly SyncJob[];
  logOf(id: string): StoredLog;
  // Runs the callback once after the delay; the returned function cancels it.
  schedule(callback: () => void, delayMs: number): () => void;
}

export interface SyncJobsWriter {
  // Jobs whose latest changes could not be written.
  readonly unsaved: ReadonlySignal<ReadonlySet<string>>;
  // Notes a change of the job `id` (null: of the list itself), written at once with `now`.
  changed(id: string | null, now: boolean): void;
  // Writes pending changes now; nothing when none are pending.
  flush(): void;
  // A removed job is no longer unsaved.
  forget(id: string): void;
}

export function syncJobsWriter(storage: Storage, source: StoredJobsSource): SyncJobsWriter {
  const unsaved = signal<ReadonlySet<string>>(new Set());
  let changedSinceWrite = new Set<string>();
  let cancelPendingWrite: (() => void) | null = null;

  const write = (): void => {
    cancelPendingWrite?.();
    cancelPendingWrite = null;
    const changed = changedSinceWrite;
    changedSinceWrite = new Set();
    const jobs = source.jobs();
    try {
      storage.setItem(SYNC_JOBS_KEY, storedJobsText(jobs, source.logOf));
      if (unsaved.value.size > 0) unsaved.value = new Set();
    } catch {
      // A full or refused storage must not end a run: the cards say what was not kept.
      const next = new Set(unsaved.value);
      for (const id of changed) if (jobs.some((job) => job.id === id)) next.add(id);
      unsaved.value = next;
    }
  };

  return {
    unsaved,
    changed(id, now) {
      if (id !== null) changedSinceWrite.add(id);
      if (now) write();
      else cancelPendingWrite ??= source.schedule(write, SAVE_DELAY_MS);
    },
    flush() {
      if (cancelPendingWrite) write();
    },
    forget(id) {
      if (!unsaved.value.has(id)) return;
      const next = new Set(unsaved.value);
      next.delete(id);
      unsaved.value = next;
    },
  };
}
