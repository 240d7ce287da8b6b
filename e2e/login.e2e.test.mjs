// The login dialog, logout and an expired session in the real window.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startEnvironment } from './lib/app.mjs';
import { serviceUrl } from './lib/config.mjs';
import { byTestId, screenshotAtSizes, storedJson, testIdsShown, textOf } from './lib/page.mjs';

const NAV_ENTRIES = ['nav-upload', 'nav-images', 'nav-albums', 'nav-sync'];

let env;
let browser;

before(async () => {
  env = await startEnvironment({ bus: 'none', recordingBrowser: true });
  browser = await env.newSession();
});

after(async () => {
  await env?.stop();
});

async function openDialog() {
  await byTestId(browser, 'login-open').click();
  await byTestId(browser, 'login-dialog').waitForDisplayed({ timeout: 5000 });
}

// Types as a user would, so that emptying a field is an input event too.
async function typeInto(testId, text) {
  await byTestId(browser, testId).click();
  await browser.keys(['Control', 'a']);
  await browser.keys(['Backspace']);
  if (text) await browser.keys(text);
}

async function fillAndSubmit(username, password) {
  await typeInto('login-username', username);
  await typeInto('login-password', password);
  await byTestId(browser, 'login-submit').click();
}

// The message box's class once it reads `text`.
async function messageKindWhenShowing(text) {
  await browser.waitUntil(async () => (await textOf(browser, 'login-message')) === text, {
    timeout: 5000,
    timeoutMsg: `the dialog never said "${text}"`,
  });
  return byTestId(browser, 'login-message').getAttribute('class');
}

describe('login dialog', () => {
  test('opens with the name field focused', async () => {
    await openDialog();
    assert.equal(
      await browser.execute(() => document.activeElement?.getAttribute('data-testid')),
      'login-username',
    );
    await screenshotAtSizes(env, browser, 'login-dialog');
  });

  for (const [name, username, password, expected] of [
    ['a wrong password', 'demo', 'wrong', 'Wrong username or password'],
    ['an empty password', 'demo', '', 'Please enter username and password'],
  ]) {
    test(`${name} is refused and keeps the guest header`, async () => {
      await fillAndSubmit(username, password);
      assert.equal(await messageKindWhenShowing(expected), 'message-box error');
      assert.equal(await byTestId(browser, 'login-dialog').isExisting(), true);
      assert.deepEqual(await testIdsShown(browser, ['header-username', ...NAV_ENTRIES]), [
        'nav-upload',
      ]);
    });
  }

  test('the error state as seen in the window', async () => {
    assert.equal(await byTestId(browser, 'login-dialog').isDisplayed(), true);
    assert.equal(await textOf(browser, 'login-message'), 'Please enter username and password');
    assert.equal(
      await byTestId(browser, 'login-message').getAttribute('class'),
      'message-box error',
    );
    await screenshotAtSizes(env, browser, 'login-dialog-error');
  });

  test('demo logs in, the dialog closes shortly after and the menu grows in place', async () => {
    await browser.execute(() => {
      window.__samePage = true;
      const seen = {};
      window.__loginSeen = seen;
      new MutationObserver(() => {
        const success = document.querySelector('[data-testid="login-message"].success');
        if (success && seen.successAt === undefined) {
          seen.successAt = performance.now();
          seen.text = success.textContent;
        }
        if (
          !document.querySelector('[data-testid="login-dialog"]') &&
          seen.closedAt === undefined
        ) {
          seen.closedAt = performance.now();
        }
      }).observe(document.body, {
        subtree: true,
        childList: true,
        characterData: true,
        attributes: true,
      });
    });
    await fillAndSubmit('demo', 'demo123');
    await byTestId(browser, 'login-dialog').waitForExist({ reverse: true, timeout: 5000 });

    const seen = await browser.execute(() => window.__loginSeen);
    assert.equal(seen.text, 'Logged in successfully');
    const openFor = seen.closedAt - seen.successAt;
    assert.ok(openFor >= 750 && openFor < 3000, `dialog closed ${openFor} ms after the message`);

    assert.equal(await textOf(browser, 'header-username'), 'demo');
    assert.deepEqual(await testIdsShown(browser, ['login-open', ...NAV_ENTRIES]), NAV_ENTRIES);
    assert.equal(await browser.execute(() => window.__samePage === true), true, 'no reload');

    const session = await storedJson(browser, 'user');
    assert.deepEqual(Object.keys(session), ['userId', 'username', 'token']);
    assert.equal(session.userId, '1');
    assert.equal(session.username, 'demo');
    assert.match(session.token, /\S/);
    const accounts = await storedJson(browser, 'tavrin_accounts');
    assert.equal(accounts[0]?.username, 'demo');

    assert.match(await textOf(browser, 'header-limits'), /Max: 53MB/);
  });

  test('logout returns to the guest header and offers demo for quick login', async () => {
    await byTestId(browser, 'logout-button').click();
    await byTestId(browser, 'login-open').waitForExist({ timeout: 5000 });
    assert.deepEqual(await testIdsShown(browser, ['header-username', ...NAV_ENTRIES]), [
      'nav-upload',
    ]);
    assert.equal(await storedJson(browser, 'user'), null);
    assert.equal((await storedJson(browser, 'tavrin_accounts'))[0]?.username, 'demo');

    await openDialog();
    assert.deepEqual(
      await browser.execute(() =>
        [...document.querySelectorAll('[data-testid="quick-login-row"]')].map((row) =>
          row.innerText.split('\n').filter(Boolean),
        ),
      ),
      [['D', 'demo', 'Remove']],
    );
    await screenshotAtSizes(env, browser, 'login-dialog-quick-login');
    await byTestId(browser, 'quick-login-row').click();
    assert.equal(await byTestId(browser, 'login-username').getValue(), 'demo');
    assert.equal(
      await browser.execute(() => document.activeElement?.getAttribute('data-testid')),
      'login-password',
    );
    assert.equal(await byTestId(browser, 'quick-login').isExisting(), false);
  });

  test('"Register on Tavrin" goes to the default browser, not into a new view', async () => {
    const before = env.openedInBrowser().length;
    await byTestId(browser, 'login-register').click();
    await browser.waitUntil(() => env.openedInBrowser().length > before, {
      timeout: 5000,
      timeoutMsg: 'the default browser was not asked to open anything',
    });
    assert.deepEqual(env.openedInBrowser().slice(before), [`${serviceUrl}/register`]);
    assert.equal(await browser.getUrl(), 'tavrin://localhost/');
    assert.equal((await browser.getWindowHandles()).length, 1);
    assert.equal(await byTestId(browser, 'login-dialog').isExisting(), true, 'dialog stays open');
    await byTestId(browser, 'login-close').click();
    await byTestId(browser, 'login-dialog').waitForExist({ reverse: true, timeout: 5000 });
  });
});

describe('stored session', () => {
  test('an expired one ends with a banner and the guest menu', async () => {
    await browser.execute(() =>
      localStorage.setItem(
        'user',
        JSON.stringify({ userId: '1', username: 'demo', token: 'bogus' }),
      ),
    );
    await browser.refresh();
    await byTestId(browser, 'banner').waitForExist({ timeout: 5000 });
    assert.equal(
      await browser.execute(() => document.querySelector('.banner-message')?.textContent),
      'Your session expired. Please log in again.',
    );
    assert.deepEqual(
      await testIdsShown(browser, ['login-open', 'header-username', ...NAV_ENTRIES]),
      ['login-open', 'nav-upload'],
    );
    assert.equal(await storedJson(browser, 'user'), null);
    // The guest limits arrive after the session ends; the picture waits for them.
    await browser.waitUntil(
      async () => /Max: \d+MB/.test((await textOf(browser, 'header-limits')) ?? ''),
      {
        timeout: 5000,
        timeoutMsg: 'the guest limits were never shown',
      },
    );
    await screenshotAtSizes(env, browser, 'expired-banner');
  });
});
