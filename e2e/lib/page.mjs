// Small helpers for driving the page in the real window.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { serviceUrl } from './config.mjs';

export const WINDOW_SIZES = [
  { width: 900, height: 700 },
  { width: 600, height: 500 },
];

export function byTestId(browser, testId) {
  return browser.$(`[data-testid="${testId}"]`);
}

// The element's text as drawn. (The driver's own text read leaves out text inside boxes with
// `overflow: hidden`, such as ellipsised names.)
export function textOf(browser, testId) {
  return browser.execute((id) => {
    const element = document.querySelector(`[data-testid="${id}"]`);
    return element === null ? null : element.innerText;
  }, testId);
}

export function testIdsShown(browser, testIds) {
  return browser.execute(
    (ids) => ids.filter((id) => document.querySelector(`[data-testid="${id}"]`) !== null),
    testIds,
  );
}

// Parsed here rather than in the page: the driver does not keep an object's key order.
export async function storedJson(browser, key) {
  const text = await browser.execute((k) => localStorage.getItem(k), key);
  return text === null ? null : JSON.parse(text);
}

// Waits until no transition or animation is running (hover and width transitions end), then
// for two frames, so that what the page drew is on the screen.
export async function waitForStillPage(browser) {
  await browser.waitUntil(() => browser.execute(() => document.getAnimations().length === 0), {
    timeout: 5000,
    timeoutMsg: 'the page kept animating',
  });
  await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
}

export async function resizeWindow(browser, { width, height }) {
  await browser.setWindowSize(width, height);
  await browser.waitUntil(() =>
    browser.execute((w, h) => innerWidth === w && innerHeight === h, width, height),
  );
  await waitForStillPage(browser);
}

// Width and height from a PNG's header.
function pngSize(file) {
  const header = readFileSync(file).subarray(16, 24);
  return { width: header.readUInt32BE(0), height: header.readUInt32BE(4) };
}

// The program's window at each test size, as `<name>-<w>x<h>.png`; ends at the first size. Each
// picture is checked to be the whole window at that size. With `scrollTo` (a selector) that
// element is scrolled into view first.
export async function screenshotAtSizes(env, browser, name, { scrollTo } = {}) {
  const files = [];
  for (const size of WINDOW_SIZES) {
    await resizeWindow(browser, size);
    if (scrollTo) {
      const shown = await browser.execute((selector) => {
        const element = document.querySelector(selector);
        element?.scrollIntoView({ block: 'end', behavior: 'instant' });
        return element !== null && element.getBoundingClientRect().bottom <= innerHeight;
      }, scrollTo);
      assert.ok(shown, `${scrollTo} is scrolled into view`);
      await waitForStillPage(browser);
    }
    const file = env.screenshot(`${name}-${size.width}x${size.height}`, { window: true });
    assert.deepEqual(pngSize(file), size, `${file} shows the whole window`);
    files.push(file);
  }
  await resizeWindow(browser, WINDOW_SIZES[0]);
  return files;
}

// Logs in against the service directly and hands the session to the page as a stored one.
export async function storeServiceSession(browser, username, password) {
  const answer = await fetch(`${serviceUrl}/login?json&app`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams({ username, password }).toString(),
  }).then((res) => res.json());
  const session = {
    userId: String(answer.app.id),
    username: answer.app.username,
    token: answer.app.token,
  };
  await browser.execute((text) => localStorage.setItem('user', text), JSON.stringify(session));
  await browser.refresh();
  await byTestId(browser, 'header-username').waitForExist({ timeout: 5000 });
  return session;
}

export function serviceControl(path, body) {
  return fetch(`${serviceUrl}${path}`, {
    method: body === undefined ? 'GET' : 'POST',
    headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  }).then((res) => res.json());
}
