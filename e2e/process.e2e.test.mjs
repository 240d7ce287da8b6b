// The process service: a malformed exit is refused, process:exit ends the program, and
// process:restart ends it and starts it anew.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { chmodSync, existsSync, mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { invokeInPage, startEnvironment } from './lib/app.mjs';
import { appBinary, closeWindowTool } from './lib/config.mjs';
import { waitFor } from './lib/processes.mjs';

let env;
let browser;

before(async () => {
  env = await startEnvironment({ bus: 'none', withService: false });
  browser = await env.newSession();
});

after(async () => {
  await env?.stop().catch(() => {});
});

test('process:exit with a code that is not an integer is refused and the window stays', async () => {
  assert.deepEqual(await invokeInPage(browser, 'process:exit', { code: 'now' }), {
    ok: false,
    failure:
      'invalid args `code` for command `process:exit`: invalid type: string "now", expected i64',
  });
  assert.ok(env.appWindow(), 'the window is still there');
});

test('process:exit closes the window and ends the program', async () => {
  assert.ok(env.appWindow(), 'the window is there before the call');
  // The answer may not make it back before the window is gone.
  invokeInPage(browser, 'process:exit', { code: 3 }).catch(() => {});
  await browser.waitUntil(() => env.appWindow() === undefined, {
    timeout: 10000,
    timeoutMsg: 'the window never went away',
  });
});

test('process:restart ends the program with status 0 and a new one opens its window', async () => {
  await env.endSession();
  const work = mkdtempSync(join(env.home, 'restart-'));
  // Stands in for the program and writes down how the first one ended; the new one is started
  // by the program itself, from its own file.
  const wrapper = join(work, 'run.sh');
  writeFileSync(
    wrapper,
    ['#!/bin/sh', `"${appBinary}" "$@" 2> "${work}/stderr"`, `echo $? > "${work}/status"`, ''].join(
      '\n',
    ),
  );
  chmodSync(wrapper, 0o755);
  browser = await env.newSession({ binary: wrapper });
  const first = env.appWindow();
  assert.ok(first, 'the first window is there');
  // The X server may hand the new program the same window id the old one had, so the two
  // windows are told apart by the process that owns them.
  const windowOwner = (id) => {
    try {
      return env.xdotool('getwindowpid', id).trim();
    } catch {
      return undefined;
    }
  };
  const firstOwner = windowOwner(first);
  assert.ok(firstOwner, 'the first window names its process');
  await browser.execute(() => localStorage.setItem('restart-mark', 'kept'));

  invokeInPage(browser, 'process:restart').catch(() => {});
  await waitFor(() => existsSync(join(work, 'status')), 'the first program to end', 20000);
  assert.equal(readFileSync(join(work, 'status'), 'utf8').trim(), '0');
  let second;
  await waitFor(
    () => {
      second = env.appWindow();
      const owner = second === undefined ? undefined : windowOwner(second);
      return owner !== undefined && owner !== firstOwner;
    },
    'the restarted program to open its window',
    20000,
  ).catch((error) => {
    throw new Error(
      `${error.message}; the programs' errors: ${readFileSync(join(work, 'stderr'))}`,
    );
  });

  // Not under the driver's control: closed the way a window manager would close it.
  execFileSync(closeWindowTool, [second], { env: { ...process.env, DISPLAY: env.display } });
  await waitFor(() => env.appWindow() === undefined, 'the restarted program to close', 20000);
});
