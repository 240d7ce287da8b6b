// The process service: a malformed exit is refused, and process:exit ends the program.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { invokeInPage, startEnvironment } from './lib/app.mjs';

let env;
let browser;

before(async () => {
  env = await startEnvironment({ withService: false });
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
