// @vitest-environment jsdom
import { execFileSync } from 'node:child_process';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterEach, describe, expect, it } from 'vitest';
import { invoke } from './invoke';

const generator = join(dirname(fileURLToPath(import.meta.url)), '../../tools/contract-module.mjs');

// A host that answers every call with `answer`, or fails it with `failure`, and keeps the calls.
function host(answer: unknown, failure?: string) {
  const calls: [string, unknown][] = [];
  window.__TAVRIN_BRIDGE__ = {
    invoke: (cmd, args) => {
      calls.push([cmd, args]);
      return failure === undefined ? Promise.resolve(answer) : Promise.reject(failure);
    },
  };
  return calls;
}

afterEach(() => {
  delete window.__TAVRIN_BRIDGE__;
});

describe('invoke', () => {
  it('hands the name and arguments over, and no arguments as none', async () => {
    const calls = host(null);
    await invoke('keyring:set', { userId: '7', token: 't' });
    await invoke('process:restart');
    expect(calls).toEqual([
      ['keyring:set', { userId: '7', token: 't' }],
      ['process:restart', {}],
    ]);
  });

  it('resolves with an answer that fits the contract', async () => {
    host({ width: 800, height: 600 });
    await expect(invoke('window:inner_size')).resolves.toEqual({ width: 800, height: 600 });
    host({ version: '1.2.0', currentVersion: '1.0.0', notes: '' });
    await expect(invoke('updater:check')).resolves.toEqual({
      version: '1.2.0',
      currentVersion: '1.0.0',
      notes: '',
    });
  });

  it('rejects an answer that does not fit, saying where', async () => {
    const cases: [Parameters<typeof invoke>[0], unknown, string][] = [
      [
        'window:inner_size',
        { width: '800', height: 600 },
        'answer/width: expected an integer, found "800"',
      ],
      ['keyring:get', 42, 'answer: expected a string, found 42'],
      ['updater:install', {}, 'answer: `restartNeeded` is missing'],
      ['http:fetch', null, 'answer: expected no answer at all, found null'],
    ];
    for (const [name, answer, problem] of cases) {
      host(answer);
      await expect(invoke(name, { userId: '7', url: 'x' })).rejects.toBe(
        `Unexpected answer to ${name}: ${problem}`,
      );
    }
  });

  it("rejects with the host's failure text as it is", async () => {
    host(null, 'Notifications are not available: no session bus');
    await expect(invoke('notification:notify', { title: 't', body: 'b' })).rejects.toBe(
      'Notifications are not available: no session bus',
    );
  });
});

describe('the contract module', () => {
  it('is the one contract/commands.json gives', () => {
    expect(() =>
      execFileSync(process.execPath, [generator, '--check'], { stdio: 'pipe' }),
    ).not.toThrow();
  });
});
