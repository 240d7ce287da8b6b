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
