import { signal } from '@preact/signals';
import { describe, expect, it, vi } from 'vitest';
import { NEW_JOB } from './fake-deps';
import type { SyncJobsStore } from './store';
import { syncAllJobs } from './sync-all';
import type { RunProgress, SyncJob } from './types';

function storeWith(ids: string[], runningIds: string[]) {
  const runSync = vi.fn(() => Promise.resolve());
  const running = new Map(runningIds.map((id) => [id, {} as RunProgress]));
  const store = {
    jobs: signal<readonly SyncJob[]>(ids.map((id) => ({ ...NEW_JOB, id }))),
    running: signal<ReadonlyMap<string, RunProgress>>(running),
    runSync,
  } as unknown as SyncJobsStore;
  return { store, runSync };
}

describe('syncAllJobs', () => {
  it('starts every job that is not running already, with the session token', () => {
    const { store, runSync } = storeWith(['1', '2', '3'], ['2']);
    expect(syncAllJobs(store, 'tok')).toBe(2);
    expect(runSync.mock.calls).toEqual([
      ['1', 'tok'],
      ['3', 'tok'],
    ]);
  });

  it('starts nothing without a session', () => {
    const { store, runSync } = storeWith(['1'], []);
    expect(syncAllJobs(store, '')).toBe(0);
    expect(runSync).not.toHaveBeenCalled();
  });
});
