// The settings store through the bridge: values written by our page survive a restart, and no
// store path leaves the store directory.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { invokeInPage, startEnvironment } from './lib/app.mjs';

let env;
let browser;

before(async () => {
  env = await startEnvironment({ bus: 'none', withService: false });
  browser = await env.newSession();
});

after(async () => {
  await env?.stop();
});

const call = async (command, args) => {
  const answer = await invokeInPage(browser, command, args);
  assert.equal(answer.ok, true, `${command}: ${answer.failure}`);
  return answer.value;
};

test('a saved settings value survives a restart', async () => {
  const identifier = await call('app:identifier', {});
  const file = join(env.dataHome, identifier, 'stores', 'prefs.json');
  assert.equal(await call('store:set', { path: 'prefs.json', key: 'theme', value: 'dark' }), null);
  assert.equal(await call('store:get', { path: 'prefs.json', key: 'theme' }), 'dark');
  assert.equal(existsSync(file), false, 'nothing is written before a save');
  assert.equal(await call('store:save', { path: 'prefs.json' }), null);
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { theme: 'dark' });

  await env.endSession();
  browser = await env.newSession();
  assert.equal(await call('store:get', { path: 'prefs.json', key: 'theme' }), 'dark');
  assert.deepEqual(await call('store:entries', { path: 'prefs.json' }), [['theme', 'dark']]);
});

for (const path of ['../tavrin-sync.db', '/etc/passwd', 'sub/prefs.json', '..']) {
  test(`the store path ${path} is refused`, async () => {
    assert.deepEqual(await invokeInPage(browser, 'store:save', { path }), {
      ok: false,
      failure: `store path not allowed: ${path} (a file name inside the application data directory)`,
    });
  });
}

test('a FIFO in the stores folder is not read, and the window goes on answering', async () => {
  const identifier = await call('app:identifier', {});
  const stores = join(env.dataHome, identifier, 'stores');
  mkdirSync(stores, { recursive: true });
  execFileSync('mkfifo', [join(stores, 'fifo.json')]);
  // Opened the waiting way, the FIFO held the window until something wrote to it.
  assert.deepEqual(await invokeInPage(browser, 'store:get', { path: 'fifo.json', key: 'k' }), {
    ok: false,
    failure: 'Failed to read store fifo.json: not a regular file',
  });
  assert.equal(await call('app:name', {}), 'Tavrin Desktop');
});

test('store calls sent together take effect in the order they were sent', async () => {
  const identifier = await call('app:identifier', {});
  const file = join(env.dataHome, identifier, 'stores', 'order.json');
  const sent = await browser.executeAsync((done) => {
    const invoke = (command, args) =>
      window.__TAVRIN_BRIDGE__.invoke(command, args).then(
        (value) => ({ ok: true, value }),
        (failure) => ({ ok: false, failure: String(failure) }),
      );
    const calls = [];
    for (let i = 0; i < 40; i += 1) {
      calls.push(invoke('store:set', { path: 'order.json', key: 'last', value: i }));
    }
    calls.push(invoke('store:save', { path: 'order.json' }));
    Promise.all(calls).then(done);
  });
  assert.ok(
    sent.every((answer) => answer.ok),
    JSON.stringify(sent.find((a) => !a.ok)),
  );
  assert.deepEqual(JSON.parse(readFileSync(file, 'utf8')), { last: 39 });
});

test('a store name whose file could not be saved is refused at once', async () => {
  const path = 'n'.repeat(250);
  assert.deepEqual(await invokeInPage(browser, 'store:set', { path, key: 'k', value: 1 }), {
    ok: false,
    failure:
      'store path not allowed: a store name has at most 223 bytes, so that its file can be saved',
  });
});
