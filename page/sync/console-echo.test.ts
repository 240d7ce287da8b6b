import { describe, expect, it } from 'vitest';
import { consoleEcho } from './console-echo';

describe('console echo', () => {
  it('writes every line in order once the current task has run', async () => {
    const written: string[] = [];
    const echo = consoleEcho((line) => written.push(line));
    echo('a');
    echo('b');
    expect(written).toEqual([]);
    await Promise.resolve();
    expect(written).toEqual(['a', 'b']);
    echo('c');
    queueMicrotask(() => echo('d'));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(written).toEqual(['a', 'b', 'c', 'd']);
  });

  it('keeps lines that come while it writes for the next round, in order', async () => {
    const written: string[] = [];
    const echo = consoleEcho((line) => {
      written.push(line);
      if (line === 'first') echo('from inside');
    });
    echo('first');
    echo('second');
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(written).toEqual(['first', 'second', 'from inside']);
  });
});
