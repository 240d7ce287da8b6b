import { signal } from '@preact/signals';
import { afterEach, expect, it, vi } from 'vitest';
import { followCalmly } from './calm';

afterEach(() => vi.useRealTimers());

it('passes the first change at once, then the latest at most once per interval', () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  const source = signal(0);
  const seen: number[] = [];
  const stop = followCalmly(source, 0, (value) => seen.push(value), 200);
  expect(seen).toEqual([]);
  source.value = 1;
  expect(seen).toEqual([1]);
  source.value = 2;
  source.value = 3;
  vi.advanceTimersByTime(199);
  expect(seen).toEqual([1]);
  vi.advanceTimersByTime(1);
  expect(seen).toEqual([1, 3]);
  vi.advanceTimersByTime(1000);
  source.value = 4;
  expect(seen).toEqual([1, 3, 4]);
  source.value = 5;
  stop();
  vi.advanceTimersByTime(1000);
  expect(seen).toEqual([1, 3, 4]);
});

it('passes a change made before it started following', () => {
  const source = signal('drawn');
  source.value = 'changed since';
  const seen: string[] = [];
  followCalmly(source, 'drawn', (value) => seen.push(value))();
  expect(seen).toEqual(['changed since']);
});

// The view of a run that has ended must show its end: whatever the order of changes, waits and
// returns to the value on screen, the latest value is applied at most one interval after the
// last change.
it('always ends on the latest value, one interval after the last change at most', () => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'performance'] });
  let seed = 7;
  const pick = (range: number) => {
    seed = (seed * 48271) % 2147483647;
    return seed % range;
  };
  for (let round = 0; round < 500; round += 1) {
    const source = signal(0);
    if (pick(2) === 1) source.value = -1;
    let shown = 0;
    const stop = followCalmly(source, 0, (value) => (shown = value), 200);
    for (let step = pick(30); step > 0; step -= 1) {
      const kind = pick(3);
      if (kind === 0) source.value = round * 100 + step;
      else if (kind === 1) source.value = shown;
      else vi.advanceTimersByTime(pick(250));
    }
    vi.advanceTimersByTime(200);
    expect(shown, `round ${round}`).toBe(source.value);
    stop();
  }
});
