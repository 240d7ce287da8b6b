// The settings store through the bridge: values written by our page survive a restart, and no
// store path leaves the store directory.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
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
