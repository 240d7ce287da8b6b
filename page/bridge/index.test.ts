// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { invoke, invokeReading } from './index';

afterEach(() => {
  delete window.__TAVRIN_BRIDGE__;
});

describe('the bridge loaded on first use', () => {
  it('without the host bridge, fails with its text', async () => {
    await expect(invoke('app:name')).rejects.toBe('Command bridge is not available');
  });

  it('once loaded, hands a call to the bridge before any pending microtask runs', async () => {
    const calls: string[] = [];
    window.__TAVRIN_BRIDGE__ = {
      invoke: (cmd) => {
        calls.push(cmd);
        return Promise.resolve(cmd);
      },
    };
    await expect(invoke('app:name')).resolves.toBe('app:name');
    queueMicrotask(() => calls.push('redraw'));
    const answer = invoke('app:version');
    expect(calls).toEqual(['app:name', 'app:version']);
    await expect(answer).resolves.toBe('app:version');
    expect(calls).toEqual(['app:name', 'app:version', 'redraw']);
  });

  it('an answer that does not fit rejects with the caller’s own text', async () => {
    window.__TAVRIN_BRIDGE__ = { invoke: () => Promise.resolve({ done: 'yes' }) };
    const unreadable = () => {
      throw new Error('Unreadable');
    };
    await expect(invokeReading('next_sync_uploads', { runId: 'r' }, unreadable)).rejects.toThrow(
      'Unreadable',
    );
    await expect(invoke('next_sync_uploads', { runId: 'r' })).rejects.toMatch(
      /^Unexpected answer to next_sync_uploads: /,
    );
  });
});
