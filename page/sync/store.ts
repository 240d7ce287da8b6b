import { batch, signal, type ReadonlySignal } from '@preact/signals';
import { loadStoredJobs, syncJobsWriter } from '../stores/sync-jobs-storage';
import { failureText } from './failure-text';
import { JobLog, oneLine, type LogSnapshot } from './job-log';
import { carryOutRun, type RunOutcome, type RunRequest } from './run';
import type { RunProgress, SyncDeps, SyncJob, SyncJobChanges } from './types';

export type NewSyncJob = SyncJob & { log?: readonly string[] };

export interface SyncJobsStore {
  readonly jobs: ReadonlySignal<readonly SyncJob[]>;
  // Jobs that a run of this page is carrying out now.
  readonly running: ReadonlySignal<ReadonlyMap<string, RunProgress>>;
  // Jobs whose latest changes could not be written to storage.
  readonly unsaved: ReadonlySignal<ReadonlySet<string>>;
  logOf(id: string): ReadonlySignal<LogSnapshot>;
  addJob(job: NewSyncJob): void;
  removeJob(id: string): void;
  updateJob(id: string, changes: SyncJobChanges): void;
  runSync(id: string, token: string): Promise<void>;
  // Runs only the files that failed in the job's latest run.
  retryFailed(id: string, token: string): Promise<void>;
  // Goes on with a run cut short (the program closed during it): sends the files that the host's
  // records do not show as uploaded, whatever the job's skip setting.
  continueRun(id: string, token: string): Promise<void>;
  // Stops the job's run: no further file starts, files in flight are cancelled.
  stopSync(id: string): void;
  // Writes pending changes now.
  flush(): void;
  // While watched, the job's log keeps every line of its run; the returned function stops it.
  watchLog(id: string): () => void;
}

const EMPTY_LOG = signal<LogSnapshot>({ lines: [], length: 0, dropped: 0 });

export function createSyncJobsStore(storage: Storage, deps: SyncDeps): SyncJobsStore {
  const loaded = loadStoredJobs(storage);
  const jobs = signal<readonly SyncJob[]>(loaded.map((entry) => entry.job));
  const logs = new Map<string, JobLog>(
    loaded.map((entry) => [entry.job.id, new JobLog(entry.log, entry.dropped)]),
  );
  const running = signal<ReadonlyMap<string, RunProgress>>(new Map());
  const watchers = new Map<string, number>();
  const stoppers = new Map<string, AbortController>();

  const logFor = (id: string): JobLog => {
    let log = logs.get(id);
    if (!log) {
      log = new JobLog();
      logs.set(id, log);
    }
    return log;
  };

  const writer = syncJobsWriter(storage, {
    jobs: () => jobs.value,
    logOf: (id) => logFor(id).stored(),
    schedule: (callback, delayMs) => deps.schedule(callback, delayMs),
  });
  const changed = (id: string | null, now: boolean): void => writer.changed(id, now);

  const update = (id: string, changes: SyncJobChanges, now: boolean): void => {
    const list = jobs.value;
    const index = list.findIndex((job) => job.id === id);
    const job = list[index];
    if (!job) return;
    const next = list.slice();
    next[index] = { ...job, ...changes };
    jobs.value = next;
    changed(id, now);
  };

  const log = (id: string, given: readonly string[]): void => {
    if (given.length === 0) return;
    const messages = given.map(oneLine);
    for (const message of messages) deps.console(`[Sync] ${message}`);
    if (!jobs.value.some((job) => job.id === id)) return;
    const time = deps.timeOfDay();
    logFor(id).appendAll(
      messages.map((message) => `[${time}] ${message}`),
      watchers.has(id),
    );
    changed(id, false);
  };

  const setProgress = (id: string, progress: RunProgress | null): void => {
    const next = new Map(running.value);
    if (progress) next.set(id, progress);
    else next.delete(id);
    running.value = next;
  };

  const notifyEnd = (folderName: string, outcome: RunOutcome): void => {
    const title =
      outcome.status === 'error'
        ? 'Folder sync failed'
        : outcome.failed > 0
          ? `Folder sync finished with ${outcome.failed} failed`
          : 'Folder sync finished';
    const body = `${folderName}: ${outcome.uploaded} uploaded, ${outcome.failed} failed`;
    try {
      deps.notify(title, body).catch(() => undefined);
    } catch {
      // A missing notification service never touches the run.
    }
  };

  // The host's records go with the last page job that uses them.
  const forgetHostJob = (hostJobId: number | undefined): void => {
    if (hostJobId === undefined || jobs.value.some((job) => job.hostJobId === hostJobId)) return;
    deps.host.removeHostJob(hostJobId).catch(() => undefined);
  };

  const runSync = async (
    id: string,
    token: string,
    mode: RunRequest['mode'] = 'sync',
  ): Promise<void> => {
    const job = jobs.value.find((candidate) => candidate.id === id);
    if (!job || !token || running.value.has(id)) return;
    const stopper = new AbortController();
    stoppers.set(id, stopper);
    batch(() => {
      setProgress(id, {
        folderName: job.folderName,
        total: 0,
        uploaded: 0,
        failed: 0,
        sending: [],
      });
      logFor(id).clear();
      update(id, { status: 'syncing' }, true);
    });
    // Lines logged together are held until the work is done, then added in one go.
    let heldLines: string[] | null = null;
    // Status changes go to storage at once; lines and counters are coalesced.
    const target = {
      log: (message: string) => {
        if (heldLines) heldLines.push(message);
        else log(id, [message]);
      },
      update: (changes: SyncJobChanges) => update(id, changes, changes.status !== undefined),
      progress: (changes: Partial<RunProgress>) => {
        const current = running.value.get(id);
        if (current) setProgress(id, { ...current, ...changes });
      },
      together: (work: () => void) =>
        batch(() => {
          if (heldLines) {
            work();
            return;
          }
          heldLines = [];
          try {
            work();
          } finally {
            const lines = heldLines;
            heldLines = null;
            log(id, lines);
          }
        }),
    };
    let outcome: RunOutcome;
    try {
      outcome = await carryOutRun(job, token, deps, target, { mode, signal: stopper.signal });
    } catch (failure) {
      const text = failureText(failure);
      target.log(`Sync error: ${text}`);
      target.update({ status: 'error', error: text });
      const progress = running.value.get(id);
      outcome = {
        status: 'error',
        uploaded: progress?.uploaded ?? 0,
        failed: progress?.failed ?? 0,
      };
    } finally {
      stoppers.delete(id);
      writer.flush();
      setProgress(id, null);
    }
    if (jobs.value.some((candidate) => candidate.id === id)) notifyEnd(job.folderName, outcome);
  };

  return {
    jobs,
    running,
    unsaved: writer.unsaved,
    logOf: (id) => logs.get(id)?.current ?? EMPTY_LOG,
    addJob(job) {
      const { log: _ignored, ...record } = job;
      logs.set(record.id, new JobLog());
      jobs.value = [...jobs.value, record];
      changed(record.id, true);
    },
    removeJob(id) {
      const removed = jobs.value.find((job) => job.id === id);
      if (!removed) return;
      jobs.value = jobs.value.filter((job) => job.id !== id);
      forgetHostJob(removed.hostJobId);
      logs.delete(id);
      writer.forget(id);
      changed(null, true);
    },
    updateJob: (id, changes) => update(id, changes, true),
    runSync: (id, token) => runSync(id, token),
    retryFailed: (id, token) => runSync(id, token, 'retry-failed'),
    continueRun: (id, token) => runSync(id, token, 'continue'),
    stopSync(id) {
      stoppers.get(id)?.abort();
    },
    flush: () => writer.flush(),
    watchLog(id) {
      watchers.set(id, (watchers.get(id) ?? 0) + 1);
      let watching = true;
      return () => {
        if (!watching) return;
        watching = false;
        const left = (watchers.get(id) ?? 1) - 1;
        if (left > 0) {
          watchers.set(id, left);
          return;
        }
        watchers.delete(id);
        logs.get(id)?.trim();
      };
    },
  };
}
