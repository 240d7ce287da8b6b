// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { invokeCommand } from './index';

afterEach(() => {
  delete window.__TAVRIN_BRIDGE__;
});

describe('invokeCommand', () => {
  it('without the host bridge, fails with its text', async () => {
    await expect(invokeCommand('app:name')).rejects.toBe('Command bridge is not available');
  });

  it('once loaded, hands a call to the bridge before any pending microtask runs', async () => {
    const calls: string[] = [];
    window.__TAVRIN_BRIDGE__ = {
      invoke: (cmd) => {
        calls.push(cmd);
        return Promise.resolve(cmd.length);
      },
    };
    await expect(invokeCommand('first')).resolves.toBe(5);
    queueMicrotask(() => calls.push('redraw'));
    const answer = invokeCommand('second', { a: 1 });
    expect(calls).toEqual(['first', 'second']);
    await expect(answer).resolves.toBe(6);
    expect(calls).toEqual(['first', 'second', 'redraw']);
  });
});
