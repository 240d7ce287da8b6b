// The Albums view in the real window: creating and opening albums, the right-click menus and
// where they lead, and the web view's own menu never showing inside the view.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { solidPng } from '../tools/stand-in/png.mjs';
import { startEnvironment } from './lib/app.mjs';
import { serviceUrl } from './lib/config.mjs';
import {
  WINDOW_SIZES,
  byTestId,
  resizeWindow,
  screenshotAtSizes,
  serviceControl,
  storeServiceSession,
  textOf,
  waitForStillPage,
} from './lib/page.mjs';
import { centreOf, pressAt, rightClickOn, visibleWindows } from './lib/pointer.mjs';

let env;
let browser;
let imageDir;
let session;

before(async () => {
  imageDir = mkdtempSync(join(tmpdir(), 'tavrin-e2e-albums-'));
  env = await startEnvironment({ bus: 'none', recordingBrowser: true });
  browser = await env.newSession();
  session = await storeServiceSession(browser, 'demo', 'demo123');
});

after(async () => {
  await env?.stop();
  if (imageDir) rmSync(imageDir, { recursive: true, force: true });
});

async function showAlbums() {
  await byTestId(browser, 'nav-albums').click();
  await byTestId(browser, 'album-grid').waitForExist({ timeout: 5000 });
}

function cardTitles() {
  return browser.execute(() =>
    [...document.querySelectorAll('[data-testid="album-card"] .album-card-title')].map(
      (title) => title.textContent,
    ),
  );
}

const cardSelector = (title) =>
  browser.execute(
    (t) =>
      [...document.querySelectorAll('[data-testid="album-card"]')]
        .find((card) => card.querySelector('.album-card-title')?.textContent === t)
        ?.getAttribute('data-album-id') ?? null,
    title,
  );

async function serviceAlbum(title) {
  const state = await serviceControl('/__state');
  return state.albums.find((album) => album.title === title);
}

async function menuLabels() {
  await byTestId(browser, 'context-menu').waitForExist({ timeout: 5000 });
  return browser.execute(() =>
    [...document.querySelectorAll('[data-testid="context-menu"] [role="menuitem"]')].map(
      (item) => item.textContent,
    ),
  );
}

async function chooseMenuEntry(label) {
  const point = await browser.execute((text) => {
    const item = [
      ...document.querySelectorAll('[data-testid="context-menu"] [role="menuitem"]'),
    ].find((entry) => entry.textContent.endsWith(text));
    const box = item.getBoundingClientRect();
    return { x: Math.round(box.left + 20), y: Math.round(box.top + box.height / 2) };
  }, label);
  pressAt(env, point);
}

describe('albums', () => {
  let createdId;

  test('"+ Create Album" makes an album that the list then shows', async () => {
    await showAlbums();
    assert.deepEqual(await cardTitles(), ['Holidays', 'Work notes']);
    await byTestId(browser, 'create-album').click();
    const field = byTestId(browser, 'album-name');
    await field.waitForExist({ timeout: 5000 });
    assert.ok(await field.isFocused(), 'the name field has the focus');
    await field.addValue('  Road trip  ');
    await browser.keys('Enter');
    await browser.waitUntil(async () => (await cardTitles()).includes('Road trip'), {
      timeout: 5000,
      timeoutMsg: 'the new album did not appear in the list',
    });
    assert.equal(await byTestId(browser, 'create-album-dialog').isExisting(), false);
    const created = await serviceAlbum('Road trip');
    assert.ok(created, 'the service holds the album, its name trimmed');
    createdId = String(created.id);
    assert.equal(await cardSelector('Road trip'), createdId);
  });

  test('opening the new album shows it empty under "← Albums"', async () => {
    await browser.$(`[data-album-id="${createdId}"]`).click();
    await byTestId(browser, 'album-empty').waitForExist({ timeout: 5000 });
    assert.equal(await textOf(browser, 'open-item-title'), 'Road trip');
    assert.equal(await textOf(browser, 'album-empty'), 'This album is empty');
    await screenshotAtSizes(env, browser, 'albums-empty-album');
    await byTestId(browser, 'albums-back').click();
    await byTestId(browser, 'album-grid').waitForExist({ timeout: 5000 });
  });

  test('"Upload to This Album" from the right-click menu files an upload into it', async () => {
    await rightClickOn(env, browser, `[data-album-id="${createdId}"]`);
    assert.deepEqual(await menuLabels(), [
      '📂Open Album',
      '🔄Sync Folder to This Album',
      '⬆️Upload to This Album',
      '📋Copy Album ID',
    ]);
    await chooseMenuEntry('Upload to This Album');
    await byTestId(browser, 'drop-zone').waitForExist({ timeout: 5000 });
    assert.equal(
      await browser.execute(() => location.pathname + location.search),
      `/?albumId=${createdId}&albumName=Road%20trip`,
    );
    const select = byTestId(browser, 'album-select');
    await browser.waitUntil(async () => (await select.getValue()) === createdId, {
      timeout: 5000,
      timeoutMsg: 'the album is not the chosen one',
    });

    const path = join(imageDir, 'road.png');
    writeFileSync(path, solidPng(20, 20, [200, 80, 40]));
    await browser.execute(() => {
      document.querySelector('[data-testid="file-input"]').style.display = 'block';
    });
    await byTestId(browser, 'file-input').addValue(path);
    await browser.waitUntil(
      () =>
        browser.execute(
          () => document.querySelector('[data-testid="queue-row"]')?.dataset.status === 'done',
        ),
      { timeout: 10000, timeoutMsg: 'the upload did not finish' },
    );
    const viewUrl = await browser.$('[data-testid="view-link"]').getAttribute('href');
    const name = new URL(viewUrl).pathname.replace(/^\/image\//, '');
    assert.deepEqual((await serviceAlbum('Road trip')).images, [name]);
  });

  test("a folder's menu leads to the sync view with the album and the folder", async () => {
    await showAlbums();
    await browser.$('[data-album-id="101"]').click();
    await byTestId(browser, 'folder-tile').waitForExist({ timeout: 5000 });
    await rightClickOn(env, browser, '[data-testid="folder-tile"]');
    assert.deepEqual(await menuLabels(), [
      '📂Open Folder',
      '🔄Sync Folder to Here',
      '⬆️Upload to Here',
    ]);
    await chooseMenuEntry('Sync Folder to Here');
    await browser.waitUntil(
      async () => (await browser.execute(() => location.pathname)) === '/sync',
      { timeout: 5000 },
    );
    assert.equal(
      await browser.execute(() => location.search),
      '?albumId=101&folderId=102&folderName=Beach',
    );
  });
});

describe('right-clicks', () => {
  test("never show the web view's menu inside the view; outside it they do", async () => {
    await showAlbums();
    await browser.execute(() => {
      window.__rightClicks = [];
      window.addEventListener('contextmenu', (event) =>
        window.__rightClicks.push(event.defaultPrevented),
      );
    });
    const baseline = visibleWindows(env);
    const rightClicks = () => browser.execute(() => window.__rightClicks);
    const spots = [
      '[data-testid="album-card"]',
      '[data-testid="album-filter"]',
      '.view-title',
      '[data-testid="albums-view"]',
    ];
    for (const [index, spot] of spots.entries()) {
      // The empty space at the bottom of the view, below the cards.
      if (spot === '[data-testid="albums-view"]') {
        const { x } = await centreOf(browser, spot);
        pressAt(env, { x, y: (await browser.execute(() => innerHeight)) - 20 }, 3);
      } else {
        await rightClickOn(env, browser, spot);
      }
      await browser.waitUntil(async () => (await rightClicks()).length === index + 1, {
        timeout: 5000,
        timeoutMsg: `the right-click on ${spot} did not reach the page`,
      });
      env.xdotool('key', 'Escape');
      await byTestId(browser, 'context-menu').waitForExist({ reverse: true, timeout: 5000 });
    }
    assert.deepEqual(await rightClicks(), [true, true, true, true]);
    assert.deepEqual(visibleWindows(env), baseline);

    // The header is outside the view: there the web view's menu opens, and the check sees it.
    pressAt(env, await centreOf(browser, '.header-title'), 3);
    await browser.waitUntil(() => visibleWindows(env).length > baseline.length, {
      timeout: 5000,
      timeoutMsg: "the web view's menu did not open outside the view",
    });
    env.xdotool('key', 'Escape');
    await browser.waitUntil(() => visibleWindows(env).length === baseline.length, {
      timeout: 5000,
    });
  });
});

describe('as seen in the window', () => {
  test('album list, filter without match, loading and the create dialog with an error', async () => {
    await showAlbums();
    await screenshotAtSizes(env, browser, 'albums-list');

    await byTestId(browser, 'album-filter').setValue('zzz');
    assert.equal(await textOf(browser, 'albums-empty'), 'No albums match your search');
    await screenshotAtSizes(env, browser, 'albums-no-match');

    await serviceControl('/__misbehave', { mode: 'html502', paths: ['/api/album'] });
    try {
      await byTestId(browser, 'create-album').click();
      await byTestId(browser, 'album-name').waitForExist({ timeout: 5000 });
      await byTestId(browser, 'album-name').addValue('Doomed');
      await browser.keys('Enter');
      await byTestId(browser, 'create-album-error').waitForExist({ timeout: 5000 });
      assert.ok((await textOf(browser, 'create-album-error')).length > 0);
      await screenshotAtSizes(env, browser, 'albums-create-error');
      await byTestId(browser, 'create-album-cancel').click();

      await serviceControl('/__misbehave', { mode: 'silent', paths: ['/api/album'] });
      await byTestId(browser, 'nav-upload').click();
      await byTestId(browser, 'nav-albums').click();
      await browser.waitUntil(
        async () => (await browser.$('.albums-view .view-empty').getText()) === 'Loading...',
        { timeout: 5000 },
      );
      await screenshotAtSizes(env, browser, 'albums-loading');
    } finally {
      await serviceControl('/__misbehave', { mode: 'normal' });
    }
  });

  test('an open album with folders and images, and the menu near the bottom-right corner', async () => {
    await serviceControl('/__seed-images', { username: 'demo', count: 18, albumId: 101 });
    await byTestId(browser, 'nav-upload').click();
    await showAlbums();
    await browser.$('[data-album-id="101"]').click();
    await browser.waitUntil(
      async () => (await textOf(browser, 'images-caption')) === 'Images (20)',
      {
        timeout: 5000,
      },
    );
    await screenshotAtSizes(env, browser, 'albums-open');

    // An image tile is a link for a new window: the default browser gets it, the page stays.
    const opened = env.openedInBrowser().length;
    const tile = browser.$('[data-testid="album-image"]');
    const href = await tile.getAttribute('href');
    await tile.click();
    await browser.waitUntil(() => env.openedInBrowser().length > opened, {
      timeout: 5000,
      timeoutMsg: 'the default browser was not asked to open the image',
    });
    assert.deepEqual(env.openedInBrowser().slice(opened), [href]);
    assert.equal(await textOf(browser, 'open-item-title'), 'Holidays');

    // Enough albums to fill the window, so that a card reaches its bottom-right corner.
    for (let n = 1; n <= 24; n += 1) {
      await fetch(`${serviceUrl}/api/album`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'User-Token': session.token },
        body: JSON.stringify({ action: 'create_album', title: `Album ${n}` }),
      });
    }
    for (const size of WINDOW_SIZES) {
      await byTestId(browser, 'nav-upload').click();
      await showAlbums();
      await resizeWindow(browser, size);
      await browser.waitUntil(async () => (await cardTitles()).length === 27, { timeout: 5000 });
      const corner = await browser.execute(() => {
        const cards = document.querySelectorAll('[data-testid="album-card"]');
        const last = cards[cards.length - 1];
        last.scrollIntoView({ block: 'end', behavior: 'instant' });
        const box = last.getBoundingClientRect();
        return {
          x: Math.round(box.right - 4),
          y: Math.round(Math.min(box.bottom, innerHeight) - 4),
        };
      });
      assert.ok(
        corner.x > size.width - 40 && corner.y > size.height - 40,
        `a card at the corner: ${JSON.stringify(corner)}`,
      );
      await waitForStillPage(browser);
      pressAt(env, corner, 3);
      await menuLabels();
      const box = await browser.execute(() => {
        const r = document.querySelector('[data-testid="context-menu"]').getBoundingClientRect();
        return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
      });
      assert.deepEqual([box.left, box.top], [size.width - 200, size.height - 5 * 36]);
      assert.ok(
        box.right <= size.width && box.bottom <= size.height,
        `the menu is inside: ${JSON.stringify(box)}`,
      );
      await waitForStillPage(browser);
      env.screenshot(`albums-menu-corner-${size.width}x${size.height}`, { window: true });
      env.xdotool('key', 'Escape');
      await byTestId(browser, 'context-menu').waitForExist({ reverse: true, timeout: 5000 });
    }
    await resizeWindow(browser, WINDOW_SIZES[0]);
  });
});

// Scrolls the main area up `frames` times by `step` px from 60% of the way down, each frame
// checking that the tile nearest the view's top in the frame before moved by exactly the scroll:
// anything else is the content jumping. Answers the jumps and the distance scrolled.
function scrollUpWatchingContent(frames, step) {
  return browser.executeAsync(
    (count, px, done) => {
      const main = document.querySelector('.app-main');
      const top = main.getBoundingClientRect().top;
      const tiles = [...document.querySelectorAll('[data-testid="album-image"]')];
      main.scrollTop = Math.round(main.scrollHeight * 0.6);
      const start = main.scrollTop;
      const jumps = [];
      let previous;
      let left = count;
      const frame = () => {
        if (previous) {
          const moved = previous.tile.getBoundingClientRect().top - previous.y;
          const scrolled = previous.scrollTop - main.scrollTop;
          if (Math.abs(moved - scrolled) > 1) {
            jumps.push({ tile: previous.tile.textContent, moved, scrolled });
          }
        }
        const tile = tiles.find((t) => t.getBoundingClientRect().bottom > top);
        previous = { tile, y: tile.getBoundingClientRect().top, scrollTop: main.scrollTop };
        left -= 1;
        if (left === 0 || main.scrollTop === 0) {
          done({ jumps, scrolled: start - main.scrollTop });
          return;
        }
        main.scrollTop -= px;
        requestAnimationFrame(frame);
      };
      requestAnimationFrame(() => requestAnimationFrame(frame));
    },
    frames,
    step,
  );
}

describe('a long album', () => {
  test('what is in view stays put while scrolling up from the middle draws the tiles above', async () => {
    const title = 'Three hundred';
    await fetch(`${serviceUrl}/api/album`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'User-Token': session.token },
      body: JSON.stringify({ action: 'create_album', title }),
    });
    const album = await serviceAlbum(title);
    await serviceControl('/__seed-images', { username: 'demo', count: 300, albumId: album.id });
    await serviceControl('/__config', { albumPageSize: 300 });
    try {
      await byTestId(browser, 'nav-upload').click();
      await showAlbums();
      await browser.$(`[data-album-id="${album.id}"]`).click();
      await browser.waitUntil(
        async () => (await textOf(browser, 'images-caption')) === 'Images (300)',
        { timeout: 5000 },
      );
      // The second size has other columns, so tiles drawn at the first would be the wrong size.
      for (const size of WINDOW_SIZES) {
        await resizeWindow(browser, size);
        const { jumps, scrolled } = await scrollUpWatchingContent(150, 80);
        assert.ok(scrolled > 6000, `scrolled up ${scrolled} px, past blocks of tiles`);
        assert.deepEqual(jumps, [], `at ${size.width}x${size.height}`);
        await waitForStillPage(browser);
        env.screenshot(`albums-long-scrolled-${size.width}x${size.height}`, { window: true });
      }
    } finally {
      await serviceControl('/__config', { albumPageSize: null });
      await resizeWindow(browser, WINDOW_SIZES[0]);
    }
  });
});
