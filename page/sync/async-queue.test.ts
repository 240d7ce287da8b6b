import { describe, expect, it } from 'vitest';
import { asyncQueue } from './async-queue';

async function readAll<T>(source: AsyncIterable<T>, onEach: (item: T) => void = () => undefined) {
  const read: T[] = [];
  for await (const item of source) {
    read.push(item);
    onEach(item);
  }
  return read;
}

describe('asyncQueue', () => {
  it('hands on items one by one, in order, and ends once ended and emptied', async () => {
    const queue = asyncQueue<number>();
    queue.push(1);
    queue.push(2);
    const reading = readAll(queue);
    queue.push(3);
    queue.end();
    expect(await reading).toEqual([1, 2, 3]);
  });

  it('merges what piled up while the reader was busy, and hands on a lone item as it is', async () => {
    const queue = asyncQueue<number[]>((waiting) => waiting.flat());
    queue.push([1]);
    const reading = readAll(queue, (part) => {
      // Pushed while the reader handles a part: they wait for its next step together.
      if (part[0] === 1) {
        queue.push([2, 3]);
        queue.push([4]);
      }
      if (part[0] === 2) {
        queue.push([5]);
        queue.end();
      }
    });
    expect(await reading).toEqual([[1], [2, 3, 4], [5]]);
  });
});
