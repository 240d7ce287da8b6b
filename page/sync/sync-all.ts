import type { SyncJobsStore } from './store';

// "Sync all jobs now" from the tray: every job that is not running already starts, as its own
// "Sync Now" would. Without a session there is nothing to sync with; the answer says how many
// started.
export function syncAllJobs(store: SyncJobsStore, token: string): number {
  if (token === '') return 0;
  const running = store.running.peek();
  let started = 0;
  for (const job of store.jobs.peek()) {
    if (running.has(job.id)) continue;
    void store.runSync(job.id, token);
    started += 1;
  }
  return started;
}
