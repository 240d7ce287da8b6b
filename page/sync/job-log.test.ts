import { describe, expect, it } from 'vitest';
import { JobLog, STORED_LOG_LINES } from './job-log';

const lines = (count: number, from = 0) =>
  Array.from({ length: count }, (_, index) => `line ${from + index}`);

describe('a job log takes lines one by one or many at once', () => {
  // Enough lines, in batches of uneven size, to cross the trimming bound more than once.
  const BATCHES = [3, 2 * STORED_LOG_LINES - 1, 1, STORED_LOG_LINES + 7, 2];

  it.each([
    ['unwatched', false],
    ['watched', true],
  ])('stores the same newest lines and dropped count either way (%s)', (_, keepAll) => {
    const oneByOne = new JobLog();
    const inBatches = new JobLog();
    let written = 0;
    for (const size of BATCHES) {
      const batch = lines(size, written);
      written += size;
      for (const line of batch) oneByOne.append(line, keepAll);
      inBatches.appendAll(batch, keepAll);
    }
    expect(inBatches.stored()).toEqual(oneByOne.stored());
    expect(inBatches.stored().log.at(-1)).toBe(`line ${written - 1}`);
    expect(inBatches.stored().logDropped).toBe(written - STORED_LOG_LINES);
    const shown = inBatches.current.value;
    expect(shown.lines.slice(0, shown.length).at(-1)).toBe(`line ${written - 1}`);
    if (keepAll) expect(shown.length).toBe(written);
    else expect(shown.length).toBeLessThan(2 * STORED_LOG_LINES);
  });

  it('publishes one state for a batch and none for an empty one', () => {
    const log = new JobLog();
    const states: number[] = [];
    const stop = log.current.subscribe((state) => states.push(state.length));
    log.appendAll(lines(5), false);
    log.appendAll([], false);
    stop();
    expect(states).toEqual([0, 5]);
  });
});
