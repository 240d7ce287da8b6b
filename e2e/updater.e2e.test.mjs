// The updater against the stand-in: an offered update is seen by the page, and a package whose
// signature does not verify is refused without touching the program. Needs the test build to
// trust the test key (see docs/testing.md, "Real-window tests").
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { copyFileSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, beforeEach, test } from 'node:test';
import { invokeInPage, startEnvironment } from './lib/app.mjs';
import { appBinary } from './lib/config.mjs';
import { textOf } from './lib/page.mjs';
import { signWithTestKey } from './lib/updater-key.mjs';

let env;
let browser;

const digest = (file) => createHash('sha256').update(readFileSync(file)).digest('hex');

function offer(update) {
  return fetch(`${env.service.url}/__update`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(update),
  }).then((answer) => assert.equal(answer.status, 200));
}

// The page checks once at start and the host runs one updater call at a time, so a call made
// during that check is refused as busy: retry until the page's check has ended.
async function invokeUpdater(command) {
  let answer;
  await browser.waitUntil(
    async () => {
      answer = await invokeInPage(browser, command);
      return answer.ok || answer.failure !== 'an update operation is already running';
    },
    { timeout: 20000, interval: 100, timeoutMsg: `${command} stayed busy` },
  );
  return answer;
}

// The page's own start-up check found the offer and shows it.
async function waitForOfferBanner(version) {
  const expected = `Tavrin Desktop ${version} is available (you have 1.0.0).`;
  await browser.waitUntil(
    async () => (await textOf(browser, 'update-banner'))?.includes(expected),
    {
      timeout: 20000,
      interval: 100,
      timeoutMsg: `no banner offering ${version}`,
    },
  );
}

const elfPackage = (text) => Buffer.concat([Buffer.from('\x7fELF', 'latin1'), Buffer.from(text)]);

before(async () => {
  env = await startEnvironment({ bus: 'none' });
});

beforeEach(async () => {
  await env.endSession();
  await fetch(`${env.service.url}/__reset`, { method: 'POST' });
});

after(async () => {
  await env?.stop().catch(() => {});
});

test('with nothing newer on offer the check answers null', async () => {
  browser = await env.newSession();
  assert.deepEqual(await invokeUpdater('updater:check'), { ok: true, value: null });
  assert.equal(await textOf(browser, 'update-banner'), null, 'no banner without an update');
  assert.deepEqual(await invokeUpdater('updater:download'), {
    ok: false,
    failure: 'no update to download: no check has found one',
  });
});

test('the page sees a signed update that the service offers', async () => {
  const bytes = elfPackage('version 1.1.0');
  await offer({
    version: '1.1.0',
    notes: 'Faster uploads',
    package: bytes.toString('base64'),
    signature: signWithTestKey(bytes, { version: '1.1.0' }),
  });
  browser = await env.newSession();
  await waitForOfferBanner('1.1.0');
  await env.screenshot('update-banner');
  assert.deepEqual(await invokeUpdater('updater:check'), {
    ok: true,
    value: { version: '1.1.0', currentVersion: '1.0.0', notes: 'Faster uploads' },
  });
  const log = await (await fetch(`${env.service.url}/__log`)).json();
  const arch = process.arch === 'x64' ? 'x86_64' : process.arch;
  assert.ok(
    log.some((entry) => entry.path === `/desktop/update/linux/${arch}/1.0.0`),
    'the endpoint names the target, the architecture and the running version',
  );
});

test('a package whose signature does not verify is refused and the program is untouched', async () => {
  const before = digest(appBinary);
  await offer({
    version: '1.1.0',
    package: elfPackage('not what was signed').toString('base64'),
    signature: signWithTestKey(elfPackage('what was signed'), { version: '1.1.0' }),
  });
  browser = await env.newSession();
  await waitForOfferBanner('1.1.0');
  assert.equal((await invokeUpdater('updater:check')).ok, true);
  assert.deepEqual(await invokeUpdater('updater:download_and_install'), {
    ok: false,
    failure: 'update signature does not verify: the package is not the one that was signed',
  });
  assert.equal(digest(appBinary), before);
  assert.deepEqual(await invokeUpdater('updater:install'), {
    ok: false,
    failure: 'no update to install: none has been downloaded',
  });
});

test('a verified update replaces a program the user may write, and asks for a restart', async () => {
  // A copy of the program in the test's own directory, so the real build stays as it is.
  const program = join(env.home, 'tavrin-desktop');
  copyFileSync(appBinary, program);
  const bytes = elfPackage('version 1.2.0');
  await offer({
    version: '1.2.0',
    package: bytes.toString('base64'),
    signature: signWithTestKey(bytes, { version: '1.2.0', prehashed: false }),
  });
  browser = await env.newSession({ binary: program });
  assert.equal((await invokeUpdater('updater:check')).value?.version, '1.2.0');
  assert.deepEqual(await invokeUpdater('updater:download_and_install'), {
    ok: true,
    value: { restartNeeded: true },
  });
  assert.deepEqual(readFileSync(program), bytes);
});

test('an older signed release offered as a newer one is refused, and the banner says why', async () => {
  // A program the user may write, so that only the refusal keeps it as it is.
  const program = join(env.home, 'tavrin-desktop');
  copyFileSync(appBinary, program);
  const before = digest(program);
  const bytes = elfPackage('version 0.9.0, with its known faults');
  await offer({
    version: '9.9.9',
    package: bytes.toString('base64'),
    signature: signWithTestKey(bytes, { version: '0.9.0' }),
  });
  browser = await env.newSession({ binary: program });
  await waitForOfferBanner('9.9.9');
  await browser.$('[data-testid="update-banner"]').$('button=Install and restart').click();
  const refusal = 'Update refused: the package is signed for version 0.9.0, not 9.9.9';
  await browser.waitUntil(async () => (await textOf(browser, 'update-banner'))?.includes(refusal), {
    timeout: 20000,
    interval: 100,
    timeoutMsg: 'the banner did not say why',
  });
  await env.screenshot('update-refused');
  assert.equal(digest(program), before, 'the program is untouched');
});
