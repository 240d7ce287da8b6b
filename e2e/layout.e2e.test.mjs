// How the views lay out in the real window at both test sizes: nothing sticks out, shifts or
// overlaps, long texts wrap or are cut where they can be told apart, and the frame gives a narrow
// window's width to the view.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { solidPng } from '../tools/stand-in/png.mjs';
import { serviceUrl } from './lib/config.mjs';
import { startEnvironment } from './lib/app.mjs';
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
import { SYNC_JOBS_KEY, chooseFolder, createAlbum, jobCardSelector } from './lib/sync.mjs';

let env;
let browser;
let session;
let scratch;

before(async () => {
  env = await startEnvironment({ bus: 'none' });
  browser = await env.newSession();
  scratch = mkdtempSync(join(tmpdir(), 'tavrin-layout-'));
  session = await storeServiceSession(browser, 'demo', 'demo123');
});

after(async () => {
  await serviceControl('/__misbehave', { mode: 'normal' }).catch(() => {});
  await env?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Bounding boxes of every element matching each selector, in window coordinates.
function boxesOf(selector) {
  return browser.execute(
    (s) =>
      [...document.querySelectorAll(s)].map((element) => {
        const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
        return { left, top, right, bottom, width, height };
      }),
    selector,
  );
}

async function boxOf(selector) {
  const [box] = await boxesOf(selector);
  assert.ok(box, `${selector} is shown`);
  return box;
}

async function go(path) {
  await browser.execute((p) => {
    history.pushState(null, '', p);
    dispatchEvent(new PopStateEvent('popstate'));
  }, path);
  await waitForStillPage(browser);
}

// Puts `jobs` into the page's storage, their folders chosen as the add form would, and opens the
// sync view on them.
async function showStoredJobs(jobs) {
  for (const job of jobs) if (existsSync(job.localPath)) await chooseFolder(browser, job.localPath);
  await browser.execute(
    (key, text) => localStorage.setItem(key, text),
    SYNC_JOBS_KEY,
    JSON.stringify(jobs),
  );
  await browser.refresh();
  await byTestId(browser, 'header-username').waitForExist({ timeout: 5000 });
  await go('/sync');
}

async function eachSize(check) {
  for (const size of WINDOW_SIZES) {
    await resizeWindow(browser, size);
    await check(size);
  }
  await resizeWindow(browser, WINDOW_SIZES[0]);
}

const overlaps = (a, b) =>
  a.left < b.right - 0.5 &&
  b.left < a.right - 0.5 &&
  a.top < b.bottom - 0.5 &&
  b.top < a.bottom - 0.5;

function luminance([r, g, b]) {
  const channel = (value) => {
    const c = value / 255;
    return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  };
  return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

function contrast(a, b) {
  const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (light + 0.05) / (dark + 0.05);
}

// The text and background colours of an element, as the window draws them.
function coloursOf(selector) {
  return browser.execute((s) => {
    const element = document.querySelector(s);
    const channels = (text) =>
      text
        .match(/\d+(\.\d+)?/g)
        .slice(0, 3)
        .map(Number);
    const style = getComputedStyle(element);
    let back = element;
    while (back && getComputedStyle(back).backgroundColor === 'rgba(0, 0, 0, 0)') {
      back = back.parentElement;
    }
    return {
      text: channels(style.color),
      background: channels(getComputedStyle(back ?? document.body).backgroundColor),
    };
  }, selector);
}

describe('frame', () => {
  test('the sidebar gives a narrow window to the view; Ctrl+A selects no interface text', async () => {
    await go('/');
    await eachSize(async ({ width }) => {
      const sidebar = await boxOf('nav.sidebar');
      if (width < 700) assert.ok(sidebar.width <= 160, `sidebar ${sidebar.width} px at ${width}`);
      else assert.equal(sidebar.width, 224);
      // Every entry still shows its icon, inside the sidebar.
      for (const link of await boxesOf('.sidebar-link')) {
        assert.ok(link.right <= sidebar.right + 0.5 && link.width > 20);
      }
    });
    await screenshotAtSizes(env, browser, 'frame-upload');

    await byTestId(browser, 'drop-zone')
      .click({ x: 0, y: -200 })
      .catch(() => {});
    await browser.execute(() => document.activeElement?.blur());
    await browser.keys(['Control', 'a']);
    assert.equal(await browser.execute(() => String(getSelection())), '');
  });

  test('the session banner reads at 4.5:1 or better', async () => {
    await serviceControl('/__expire', { username: 'demo' });
    await browser.refresh();
    await byTestId(browser, 'banner').waitForExist({ timeout: 10000 });
    for (const selector of ['[data-testid="banner"] .banner-message', '.banner-dismiss']) {
      const { text, background } = await coloursOf(selector);
      const ratio = contrast(text, background);
      assert.ok(ratio >= 4.5, `${selector}: ${ratio.toFixed(2)}:1`);
    }
    await screenshotAtSizes(env, browser, 'session-banner');
    session = await storeServiceSession(browser, 'demo', 'demo123');
  });
});

describe('upload view', () => {
  test('a long album name keeps the picker beside its label', async () => {
    const title = 'Summer holidays with the whole family at the seaside, 2023 edition';
    const albumId = await createAlbum(session.token, title);
    await go(`/?albumId=${albumId}&albumName=${encodeURIComponent(title)}`);
    await byTestId(browser, 'album-select').waitForExist({ timeout: 5000 });
    await eachSize(async ({ width }) => {
      const label = await boxOf('.album-label');
      const select = await boxOf('[data-testid="album-select"]');
      const main = await boxOf('[data-testid="main-area"]');
      assert.ok(select.top < label.bottom, `picker on the label's row at ${width}`);
      assert.ok(select.right <= main.right, `picker inside the view at ${width}`);
      const sideways = await browser.execute(() => {
        const area = document.querySelector('[data-testid="main-area"]');
        return area.scrollWidth > area.clientWidth;
      });
      assert.equal(sideways, false, `no sideways scroll at ${width}`);
    });
    await screenshotAtSizes(env, browser, 'upload-long-album');
  });
});

describe('my images', () => {
  before(async () => {
    // One image whose thumbnail cannot be had.
    await serviceControl('/__seed-images', { username: 'demo', count: 3 });
    await go('/images');
    await byTestId(browser, 'image-grid').waitForExist({ timeout: 5000 });
  });

  test('one result reads in the singular, and "Clear" ends where the tiles end', async () => {
    const searchFor = async (text, line) => {
      await byTestId(browser, 'image-search').setValue(text);
      await byTestId(browser, 'search-button').click();
      await browser.waitUntil(async () => (await textOf(browser, 'results-line')) === line, {
        timeout: 5000,
        timeoutMsg: `no results line "${line}"`,
      });
    };
    await searchFor('Sunset', 'Searching for "Sunset" — 1 result');
    await screenshotAtSizes(env, browser, 'images-search-one');
    await searchFor('e', 'Searching for "e" — 8 results');
    await eachSize(async ({ width }) => {
      const clear = await boxOf('[data-testid="clear-search"]');
      const tiles = await boxesOf('[data-testid="image-tile"]');
      const tilesEnd = Math.max(...tiles.map((tile) => tile.right));
      assert.ok(
        Math.abs(clear.right - tilesEnd) <= 0.5,
        `at ${width} "Clear" ends at ${clear.right}, the tiles at ${tilesEnd}`,
      );
    });
    await screenshotAtSizes(env, browser, 'images-search');
    await byTestId(browser, 'clear-search').click();
    await browser.waitUntil(async () => (await textOf(browser, 'results-line')) === null);
  });

  test('a broken thumbnail leaves nothing under its selection box', async () => {
    await browser.execute(() => {
      const img = document.querySelector('[data-testid="image-tile"] img');
      img.src = `${location.origin}/missing-picture.png`;
    });
    await browser
      .$('[data-testid="image-tile"] [data-testid="tile-thumb-missing"]')
      .waitForExist({ timeout: 5000 });
    const tile = browser.$('[data-testid="image-tile"]');
    await eachSize(async ({ width }) => {
      await tile.moveTo();
      await waitForStillPage(browser);
      const drawn = await browser.execute(() => {
        const first = document.querySelector('[data-testid="image-tile"]');
        const sign = first.querySelector('[data-testid="tile-thumb-missing"] span');
        const range = document.createRange();
        range.selectNodeContents(sign);
        return {
          sign: range.getBoundingClientRect().toJSON(),
          select: first
            .querySelector('[data-testid="image-select"]')
            .getBoundingClientRect()
            .toJSON(),
          selectShown: getComputedStyle(first.querySelector('[data-testid="image-select"]'))
            .opacity,
        };
      });
      assert.equal(drawn.selectShown, '1');
      assert.ok(!overlaps(drawn.sign, drawn.select), `sign under the box at ${width}`);
    });
    await tile.moveTo();
    await screenshotAtSizes(env, browser, 'images-broken-thumbnail');
  });

  test('"Copied" does not move the lightbox links', async () => {
    await browser.$('[data-testid="image-tile"]:nth-child(2)').click();
    await byTestId(browser, 'lightbox').waitForExist({ timeout: 5000 });
    const linkBoxes = () => boxesOf('[data-testid="lightbox"] a, [data-testid="lightbox"] button');
    const before = await linkBoxes();
    await byTestId(browser, 'copy-url').click();
    await browser.waitUntil(async () =>
      ((await textOf(browser, 'lightbox')) ?? '').includes('Copied'),
    );
    const during = await linkBoxes();
    assert.deepEqual(
      during.map((box) => [Math.round(box.left), Math.round(box.top)]),
      before.map((box) => [Math.round(box.left), Math.round(box.top)]),
    );
    await screenshotAtSizes(env, browser, 'lightbox-copied');
    await browser.keys(['Escape']);
    await byTestId(browser, 'lightbox').waitForExist({ reverse: true, timeout: 5000 });
  });
});

describe('albums', () => {
  test('folders named by path show ends that differ; the breadcrumb keeps the album', async () => {
    const albumId = await createAlbum(session.token, 'Camera roll');
    for (const name of ['2023/summer/beach', '2023/summer/party', '2023/winter']) {
      const answer = await fetch(`${serviceUrl}/api/album`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'User-Token': session.token },
        body: JSON.stringify({
          action: 'create_folder',
          name,
          main_album_id: albumId,
          parent_id: albumId,
        }),
      }).then((res) => res.json());
      assert.equal(answer.success, true);
    }
    await go('/albums');
    await browser.$('[data-testid="album-card"]*=Camera roll').click();
    await byTestId(browser, 'folder-tile').waitForExist({ timeout: 5000 });
    await eachSize(async ({ width }) => {
      const drawn = await browser.execute(() =>
        [...document.querySelectorAll('[data-testid="folder-label"]')].map((label) => ({
          text: label.innerText,
          cut: label.scrollWidth > label.clientWidth,
          title: label.title,
        })),
      );
      assert.deepEqual(
        drawn.map((label) => [label.text, label.cut, label.title]),
        [
          ['…/beach', false, '2023/summer/beach'],
          ['…/party', false, '2023/summer/party'],
          ['…/winter', false, '2023/winter'],
        ],
        `folder labels at ${width}`,
      );
    });
    await screenshotAtSizes(env, browser, 'album-folders');
    await browser.$('[data-testid="folder-tile"]').click();
    await browser.waitUntil(
      async () => (await textOf(browser, 'open-item-title')) === '2023/summer/beach',
    );
    assert.equal(await textOf(browser, 'open-album-title'), 'Camera roll');
    await screenshotAtSizes(env, browser, 'album-folder-open');
  });

  test('Escape cancels the Create Album dialog', async () => {
    await byTestId(browser, 'albums-back').click();
    await byTestId(browser, 'create-album').click();
    await byTestId(browser, 'album-name').waitForExist({ timeout: 5000 });
    await byTestId(browser, 'album-name').addValue('Never made');
    await browser.keys(['Escape']);
    await byTestId(browser, 'create-album-dialog').waitForExist({ reverse: true, timeout: 5000 });
  });
});

describe('folder sync', () => {
  const longLine = (n) =>
    `[1:00:0${n % 10} PM] Error uploading ${'Straße am Meer – Café '.repeat(4)}${n}.jpg: Upload failed`;

  test('job cards line up their buttons; a long log wraps inside its box', async () => {
    const jobs = [
      {
        id: '1',
        localPath: '/home/demo/Pictures/A very long folder name for the camera roll',
        albumId: '101',
        folderName: 'Camera roll from the family trip',
        status: 'idle',
        fileCount: 0,
        syncedCount: 0,
        log: Array.from({ length: 30 }, (_, n) => longLine(n)),
      },
      {
        id: '2',
        localPath: '/p',
        albumId: '101',
        folderName: 'P',
        status: 'error',
        fileCount: 4,
        syncedCount: 1,
        // Offers "Retry failed" beside its buttons.
        failedCount: 3,
        log: [],
      },
    ];
    await showStoredJobs(jobs);
    await screenshotAtSizes(env, browser, 'sync-cards');
    await browser.$(`${jobCardSelector('1')} [data-testid="sync-job-header"]`).click();
    await byTestId(browser, 'sync-log').waitForExist({ timeout: 5000 });
    await eachSize(async ({ width }) => {
      const buttons = await boxesOf('[data-testid="sync-now"]');
      const cards = await boxesOf('[data-testid="sync-job"]');
      assert.equal(buttons.length, 2);
      const [a, b] = buttons.map((button, i) => ({
        left: button.left,
        right: button.right,
        down: button.top - cards[i].top,
      }));
      assert.ok(
        Math.abs(a.right - b.right) < 1 &&
          Math.abs(a.left - b.left) < 1 &&
          Math.abs(a.down - b.down) < 1,
        `Sync Now buttons line up at ${width}: ${JSON.stringify([a, b])}`,
      );
      const log = await browser.execute(() => {
        const box = document.querySelector('[data-testid="sync-log"]');
        const lines = [...box.querySelectorAll('[data-testid="sync-log-line"]')];
        return {
          sideways: box.scrollWidth > box.clientWidth,
          boxRight: box.getBoundingClientRect().right,
          lines: lines.map((line) => line.getBoundingClientRect().toJSON()),
        };
      });
      assert.equal(log.sideways, false, `no sideways scroll at ${width}`);
      assert.ok(
        log.lines.some((line) => line.height > 18),
        'a long line wraps',
      );
      for (let i = 1; i < log.lines.length; i += 1) {
        assert.ok(!overlaps(log.lines[i - 1], log.lines[i]), `lines ${i - 1} and ${i} overlap`);
        assert.ok(log.lines[i].right <= log.boxRight + 0.5);
      }
    });
    await screenshotAtSizes(env, browser, 'sync-long-log', {
      scrollTo: '[data-testid="sync-log"]',
    });
  });

  test('the log follows a run while the user has not scrolled up', async () => {
    const folder = join(scratch, 'follow');
    mkdirSync(folder, { recursive: true });
    for (let i = 0; i < 40; i += 1) {
      writeFileSync(join(folder, `photo-${i}.png`), solidPng(4, 4, [i, 80, 160]));
    }
    const job = {
      id: '3',
      localPath: folder,
      albumId: '101',
      folderName: 'Follow',
      status: 'idle',
      fileCount: 0,
      syncedCount: 0,
      log: [],
    };
    await showStoredJobs([job]);
    await serviceControl('/__misbehave', {
      mode: 'slow',
      paths: ['/api/upload'],
      delayMs: 150,
    });
    const card = jobCardSelector('3');
    await browser.$(`${card} [data-testid="sync-job-header"]`).click();
    await browser.$(`${card} [data-testid="sync-now"]`).click();
    const logState = () =>
      browser.execute((s) => {
        const box = document.querySelector(`${s} [data-testid="sync-log"]`);
        if (!box) return null;
        return {
          lines: Number(box.dataset.lines),
          atEnd: box.scrollTop + box.clientHeight >= box.scrollHeight - 4,
          scrolls: box.scrollHeight > box.clientHeight,
          last: [...box.querySelectorAll('[data-testid="sync-log-line"]')].at(-1)?.innerText,
        };
      }, card);
    let state;
    await browser.waitUntil(async () => (state = await logState())?.lines > 30, {
      timeout: 20000,
      timeoutMsg: 'the run logged too little',
    });
    assert.equal(state.scrolls, true);
    assert.equal(state.atEnd, true, 'the log shows its newest line');
    // Scrolled up, it stays where the user put it while more lines come.
    await browser.execute((s) => {
      document.querySelector(`${s} [data-testid="sync-log"]`).scrollTop = 0;
    }, card);
    const linesThen = (await logState()).lines;
    await browser.waitUntil(async () => (state = await logState()).lines > linesThen + 4, {
      timeout: 20000,
    });
    const top = await browser.execute(
      (s) => document.querySelector(`${s} [data-testid="sync-log"]`).scrollTop,
      card,
    );
    assert.equal(top, 0, 'the box stays at the top the user scrolled to');
    await serviceControl('/__misbehave', { mode: 'normal' });
    await browser.waitUntil(
      async () =>
        (await browser.execute((s) => document.querySelector(s)?.dataset.status, card)) === 'idle',
      { timeout: 30000 },
    );
  });
});
