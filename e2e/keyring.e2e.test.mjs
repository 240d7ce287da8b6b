// The session token in the desktop's keyring: a real keyring daemon on a private session bus, and
// the same steps with no session bus at all, where local storage keeps the token.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startEnvironment } from './lib/app.mjs';
import { serviceUrl } from './lib/config.mjs';
import { byTestId, storeServiceSession, storedJson, testIdsShown, textOf } from './lib/page.mjs';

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
