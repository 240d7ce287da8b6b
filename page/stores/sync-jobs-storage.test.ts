import { describe, expect, it } from 'vitest';
import { memoryStorage } from './memory-storage';
import { SYNC_JOBS_KEY, loadStoredJobs } from './sync-jobs-storage';

describe('loading the sync jobs', () => {
  it.each([
    ['no key', undefined],
    ['empty text', ''],
    ['text that is not JSON', '[{"id":'],
    ['JSON that is not a list', '{"id":"1"}'],
  ])('starts empty with %s', (_name, text) => {
    const storage = memoryStorage(text === undefined ? {} : { [SYNC_JOBS_KEY]: text });
    expect(loadStoredJobs(storage)).toEqual([]);
  });

  it('takes each record apart from its log and the count of lines dropped before it', () => {
    const storage = memoryStorage({
      [SYNC_JOBS_KEY]: JSON.stringify([
        { id: '1', status: 'idle', log: ['a', 2], logDropped: 3 },
        { id: '2', log: 'not a list', logDropped: -1 },
        'junk',
      ]),
    });
    expect(loadStoredJobs(storage)).toEqual([
      { job: { id: '1', status: 'idle' }, log: ['a', '2'], dropped: 3 },
      { job: { id: '2' }, log: [], dropped: 0 },
    ]);
  });
});
