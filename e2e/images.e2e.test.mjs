// The My Images view in the real window: pages, selection across pages and its deletion on the
// service, the lightbox and its links.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { startEnvironment } from './lib/app.mjs';
import { clickOn } from './lib/pointer.mjs';
import { waitFor } from './lib/processes.mjs';
import {
  byTestId,
  screenshotAtSizes,
  serviceControl,
  storeServiceSession,
  textOf,
} from './lib/page.mjs';

let env;
let browser;

before(async () => {
  env = await startEnvironment({ bus: 'none', recordingBrowser: true });
  browser = await env.newSession();
  // 5 seeded images and 25 more: two pages of 20.
  await serviceControl('/__seed-images', { username: 'demo', count: 25 });
  await storeServiceSession(browser, 'demo', 'demo123');
  await byTestId(browser, 'nav-images').click();
  await byTestId(browser, 'image-grid').waitForExist({ timeout: 5000 });
});

after(async () => {
  await env?.stop();
});

function shownIds() {
  return browser.execute(() =>
    [...document.querySelectorAll('[data-testid="image-tile"]')].map(
      (tile) => tile.dataset.imageId,
    ),
  );
}

async function serviceImageIds() {
  const state = await serviceControl('/__state');
  return state.images.filter((image) => image.owner === 'demo').map((image) => String(image.id));
}

async function selectTile(id) {
  const tile = browser.$(`[data-testid="image-tile"][data-image-id="${id}"]`);
  await tile.moveTo();
  await tile.$('[data-testid="image-select"]').click();
}

// Presses "Delete Selected" with the real pointer and answers the program's confirmation through
// the window with `key`. The page waits while the box is shown, so the driver stays away until it
// is closed.
async function answerDeleteConfirmation(key) {
  await clickOn(env, browser, '[data-testid="delete-selected"]');
  const box = await env.waitForMessageBox();
  env.xdotool('windowfocus', '--sync', box);
  env.xdotool('key', key);
  await waitFor(() => !env.messageBoxShown(), 'the confirmation to close');
}

async function waitForPage(text) {
  await browser.waitUntil(async () => (await textOf(browser, 'pager-text')) === text, {
    timeout: 5000,
    timeoutMsg: `the pager never read ${text}`,
  });
}

describe('my images', () => {
  test('full grid as seen in the window', async () => {
    assert.equal((await shownIds()).length, 20);
    assert.equal(await textOf(browser, 'pager-text'), 'Page 1 of 2');
    await screenshotAtSizes(env, browser, 'images-grid');
    await screenshotAtSizes(env, browser, 'images-grid-end', { scrollTo: '[data-testid="pager"]' });
  });

  test('two images selected on different pages are deleted on the service', async () => {
    const first = (await shownIds())[3];
    await selectTile(first);
    await byTestId(browser, 'pager-next').click();
    await waitForPage('Page 2 of 2');
    const second = (await shownIds())[1];
    await selectTile(second);
    assert.equal(await textOf(browser, 'delete-selected'), 'Delete Selected (2)');

    // Cancelled first: nothing is deleted.
    await answerDeleteConfirmation('Escape');
    assert.equal((await serviceImageIds()).length, 30);
    assert.equal(await textOf(browser, 'delete-selected'), 'Delete Selected (2)');

    await answerDeleteConfirmation('alt+o');
    await browser.waitUntil(
      async () => {
        const ids = await serviceImageIds();
        return !ids.includes(first) && !ids.includes(second);
      },
      { timeout: 5000, timeoutMsg: 'the service still holds the images' },
    );
    assert.equal((await serviceImageIds()).length, 28);
    await browser.waitUntil(async () => !(await shownIds()).includes(second), { timeout: 5000 });
    assert.equal(await byTestId(browser, 'delete-selected').isExisting(), false);
  });

  test('the lightbox with its links, and "View on Tavrin" in the default browser', async () => {
    await byTestId(browser, 'pager-previous').click();
    await waitForPage('Page 1 of 2');
    const id = (await shownIds())[0];
    await browser.$(`[data-image-id="${id}"] [data-testid="image-open"]`).click();
    await byTestId(browser, 'lightbox').waitForExist({ timeout: 5000 });
    // Away from every element, so that no tooltip covers the picture.
    env.xdotool('mousemove', '--window', env.appWindow(), '2', '2');
    await browser.waitUntil(
      () => browser.execute(() => document.querySelector('.lightbox-image').complete),
      { timeout: 5000 },
    );
    await screenshotAtSizes(env, browser, 'images-lightbox');

    const opened = env.openedInBrowser().length;
    const href = await byTestId(browser, 'view-on-tavrin').getAttribute('href');
    await byTestId(browser, 'view-on-tavrin').click();
    await browser.waitUntil(() => env.openedInBrowser().length > opened, { timeout: 5000 });
    assert.deepEqual(env.openedInBrowser().slice(opened), [href]);

    env.xdotool('key', 'Escape');
    await byTestId(browser, 'lightbox').waitForExist({ reverse: true, timeout: 5000 });
    assert.equal(
      await browser.execute(
        () => document.activeElement.closest('[data-testid="image-tile"]')?.dataset.imageId,
      ),
      id,
    );
  });

  test('a search without results as seen in the window', async () => {
    await byTestId(browser, 'image-search').setValue('zzz');
    await byTestId(browser, 'search-button').click();
    await byTestId(browser, 'images-empty').waitForExist({ timeout: 5000 });
    assert.equal(await textOf(browser, 'results-line'), 'Searching for "zzz" — 0 results');
    await screenshotAtSizes(env, browser, 'images-no-results');
  });

  test('loading as seen in the window', async () => {
    await serviceControl('/__misbehave', { mode: 'silent', paths: ['/api/myimages'] });
    try {
      await byTestId(browser, 'nav-albums').click();
      await byTestId(browser, 'nav-images').click();
      await browser.waitUntil(
        async () => (await browser.$('.images-view .view-empty').getText()) === 'Loading...',
        { timeout: 5000 },
      );
      await screenshotAtSizes(env, browser, 'images-loading');
    } finally {
      await serviceControl('/__misbehave', { mode: 'normal' });
    }
  });
});
