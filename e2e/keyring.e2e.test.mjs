// The session token in the desktop's keyring: a real keyring daemon on a private session bus, and
// the same steps with no session bus at all, where local storage keeps the token.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startEnvironment } from './lib/app.mjs';
import { serviceUrl } from './lib/config.mjs';
import {
  byTestId,
  screenshotAtSizes,
  storeServiceSession,
  storedJson,
  testIdsShown,
  textOf,
} from './lib/page.mjs';

async function logIn(browser, username, password) {
  await byTestId(browser, 'login-open').click();
  await byTestId(browser, 'login-dialog').waitForDisplayed({ timeout: 5000 });
  await byTestId(browser, 'login-username').setValue(username);
  await byTestId(browser, 'login-password').setValue(password);
  await byTestId(browser, 'login-submit').click();
  await byTestId(browser, 'header-username').waitForExist({ timeout: 5000 });
}

// What the stand-in says of a token: whether it is a live session.
async function tokenIsLive(token) {
  const answer = await fetch(`${serviceUrl}/api/get_user_upload_info`, {
    headers: { 'User-Token': token },
  }).then((res) => res.json());
  return answer.user?.logged_in === true;
}

async function restart(env) {
  await env.endSession();
  const browser = await env.newSession();
  return browser;
}

async function waitForStored(browser, expected, what) {
  await browser.waitUntil(
    async () => JSON.stringify(await storedJson(browser, 'user')) === JSON.stringify(expected),
    { timeout: 5000, timeoutMsg: `"user" never became ${what}` },
  );
}

describe('with a keyring on the session bus', () => {
  let env;
  let browser;

  before(async () => {
    env = await startEnvironment({ bus: 'private', keyring: true });
    browser = await env.newSession();
  });

  after(async () => {
    await env?.stop();
  });

  test('a login keeps the token in the keyring and only the names in "user"', async () => {
    await logIn(browser, 'demo', 'demo123');
    await waitForStored(browser, { userId: '1', username: 'demo' }, 'the names alone');
    const token = env.keyringToken('1');
    assert.match(token, /\S/);
    assert.equal(await tokenIsLive(token), true);
  });

  test('a restart finds the session through the keyring', async () => {
    const token = env.keyringToken('1');
    browser = await restart(env);
    await byTestId(browser, 'header-username').waitForExist({ timeout: 5000 });
    assert.equal(await textOf(browser, 'header-username'), 'demo');
    assert.deepEqual(await storedJson(browser, 'user'), { userId: '1', username: 'demo' });
    assert.equal(env.keyringToken('1'), token);
  });

  test('logout removes "user" and the keyring entry', async () => {
    await byTestId(browser, 'logout-button').click();
    await byTestId(browser, 'login-open').waitForExist({ timeout: 5000 });
    assert.equal(await storedJson(browser, 'user'), null);
    await browser.waitUntil(() => env.keyringToken('1') === '', {
      timeout: 5000,
      timeoutMsg: 'the keyring entry stayed after logout',
    });
  });

  test('a record that still holds its token hands it to the keyring on start', async () => {
    const session = await storeServiceSession(browser, 'premium', 'premium123');
    await waitForStored(
      browser,
      { userId: session.userId, username: 'premium' },
      'the record without its token',
    );
    assert.equal(env.keyringToken(session.userId), session.token);
    assert.equal(await textOf(browser, 'header-username'), 'premium');
  });

  test('after a refusal remembered from an earlier start, "Move to keyring" puts the token there', async () => {
    await byTestId(browser, 'logout-button').click();
    await byTestId(browser, 'login-open').waitForExist({ timeout: 5000 });
    await browser.execute(() => localStorage.setItem('tavrin_keyring_refused', 'true'));
    const session = await storeServiceSession(browser, 'demo', 'demo123');
    await byTestId(browser, 'header-keyring').waitForExist({ timeout: 5000 });
    assert.match(await textOf(browser, 'header-keyring'), /^Not in keyring\s*Move to keyring\s*$/);
    assert.deepEqual(await storedJson(browser, 'user'), session, 'the record keeps its token');
    assert.equal(env.keyringToken(session.userId), '', 'nothing was asked of the keyring');

    await byTestId(browser, 'keyring-move').click();
    await byTestId(browser, 'header-keyring').waitForExist({ reverse: true, timeout: 5000 });
    assert.equal(env.keyringToken(session.userId), session.token);
    await waitForStored(
      browser,
      { userId: session.userId, username: 'demo' },
      'the record without its token',
    );
    assert.equal(await storedJson(browser, 'tavrin_keyring_refused'), null);
  });
});

// How many prompts the stand-in Secret Service was asked to show.
const promptsShown = (env) =>
  env
    .secretServiceCalls()
    .split('\n')
    .filter((line) => line.startsWith('org.freedesktop.Secret.Prompt.Prompt')).length;

describe('with a keyring whose prompt the user cancels', () => {
  let env;
  let browser;

  before(async () => {
    env = await startEnvironment({ bus: 'private', secretService: 'refusing' });
    browser = await env.newSession();
  });

  after(async () => {
    await env?.stop();
  });

  test('the refusal keeps the token in "user", is remembered, and later starts ask nothing', async () => {
    await logIn(browser, 'demo', 'demo123');
    await byTestId(browser, 'header-keyring').waitForExist({ timeout: 5000 });
    assert.match(await textOf(browser, 'header-keyring'), /^Not in keyring\s*Move to keyring\s*$/);
    const stored = await storedJson(browser, 'user');
    assert.deepEqual(Object.keys(stored), ['userId', 'username', 'token']);
    assert.equal(await tokenIsLive(stored.token), true);
    assert.equal(promptsShown(env), 1);
    await byTestId(browser, 'login-dialog').waitForExist({ reverse: true, timeout: 5000 });
    await screenshotAtSizes(env, browser, 'header-keyring-refused');

    browser = await restart(env);
    await byTestId(browser, 'header-username').waitForExist({ timeout: 5000 });
    await byTestId(browser, 'header-keyring').waitForExist({ timeout: 5000 });
    assert.deepEqual(await storedJson(browser, 'user'), stored);
    assert.equal(promptsShown(env), 1, 'the start asked for no prompt');

    await byTestId(browser, 'keyring-move').click();
    await browser.waitUntil(() => promptsShown(env) === 2, {
      timeout: 5000,
      timeoutMsg: '"Move to keyring" asked for no prompt',
    });
    assert.match(await textOf(browser, 'header-keyring'), /^Not in keyring\s*Move to keyring\s*$/);
    assert.deepEqual(await storedJson(browser, 'user'), stored);
  });
});

describe('with a Secret Service that never answers', () => {
  let env;
  let browser;

  before(async () => {
    env = await startEnvironment({ bus: 'private', secretService: 'silent' });
    browser = await env.newSession();
  });

  after(async () => {
    await env?.stop();
  });

  test('the session goes on after a short wait, and the header says so', async () => {
    const session = await storeServiceSession(browser, 'demo', 'demo123');
    await byTestId(browser, 'header-keyring').waitForExist({ timeout: 10000 });
    assert.match(
      await textOf(browser, 'header-keyring'),
      /^Keyring not answering\s*Move to keyring\s*$/,
    );
    assert.match(env.secretServiceCalls(), /Secret\.Service/, 'the keyring was asked');
    assert.deepEqual(await storedJson(browser, 'user'), session, 'the record keeps its token');

    // Views that need a session show it.
    await browser.url('tavrin://localhost/albums');
    await byTestId(browser, 'create-album').waitForExist({ timeout: 10000 });
    await screenshotAtSizes(env, browser, 'header-keyring-unanswered');

    browser = await restart(env);
    await byTestId(browser, 'header-username').waitForExist({ timeout: 10000 });
    assert.deepEqual(await storedJson(browser, 'user'), session);
  });
});

describe('with no session bus', () => {
  let env;
  let browser;

  before(async () => {
    env = await startEnvironment({ bus: 'none' });
    browser = await env.newSession();
  });

  after(async () => {
    await env?.stop();
  });

  test('"user" keeps the token, a restart keeps the session, and nothing alarms', async () => {
    await logIn(browser, 'demo', 'demo123');
    const stored = await storedJson(browser, 'user');
    assert.deepEqual(Object.keys(stored), ['userId', 'username', 'token']);
    assert.equal(await tokenIsLive(stored.token), true);

    browser = await restart(env);
    await byTestId(browser, 'header-username').waitForExist({ timeout: 5000 });
    assert.deepEqual(await storedJson(browser, 'user'), stored);
    assert.deepEqual(await testIdsShown(browser, ['banner', 'login-dialog']), []);
  });
});
