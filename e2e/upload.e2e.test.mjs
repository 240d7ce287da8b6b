// The Upload view in the real window: files from the file chooser, album filing, new-window links.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { solidPng } from '../tools/stand-in/png.mjs';
import { startEnvironment } from './lib/app.mjs';
import { serviceUrl } from './lib/config.mjs';
import {
  byTestId,
  screenshotAtSizes,
  serviceControl,
  storeServiceSession,
  textOf,
} from './lib/page.mjs';

let env;
let browser;
let imageDir;

before(async () => {
  imageDir = mkdtempSync(join(tmpdir(), 'tavrin-e2e-images-'));
  env = await startEnvironment({ bus: 'none', recordingBrowser: true });
  browser = await env.newSession();
});

after(async () => {
  await env?.stop();
  if (imageDir) rmSync(imageDir, { recursive: true, force: true });
});

function writeImages(names) {
  return names.map((name, index) => {
    const path = join(imageDir, name);
    writeFileSync(path, solidPng(24, 16, [40 + index * 70, 120, 220 - index * 60]));
    return path;
  });
}

// The chooser input is hidden, and the driver types only into shown elements; it is shown just
// for the moment the paths are typed. Several files go in as one text, one path a line.
async function chooseFiles(paths) {
  const input = byTestId(browser, 'file-input');
  await browser.execute(() => {
    document.querySelector('[data-testid="file-input"]').style.display = 'block';
  });
  try {
    await input.addValue(paths.join('\n'));
  } finally {
    await browser.execute(() => {
      document.querySelector('[data-testid="file-input"]').style.removeProperty('display');
    });
  }
}

function queueRows() {
  return browser.execute(() =>
    [...document.querySelectorAll('[data-testid="queue-row"]')].map((row) => ({
      status: row.dataset.status,
      name: row.querySelector('.queue-file-name')?.textContent,
      statusText: row.querySelector('[data-testid="queue-status"]')?.textContent,
      viewUrl: row.querySelector('[data-testid="view-link"]')?.getAttribute('href') ?? null,
      hasCopyUrl: row.querySelector('[data-testid="copy-url"]') !== null,
      thumbnailShown: row.querySelector('[data-testid="queue-thumb"]') !== null,
    })),
  );
}

async function waitForRowsSettled(count) {
  await browser.waitUntil(
    async () => {
      const rows = await queueRows();
      return (
        rows.length === count &&
        rows.every((row) => row.status === 'done' || row.status === 'error')
      );
    },
    { timeout: 15000, timeoutMsg: `${count} queue rows did not finish` },
  );
  return queueRows();
}

function imageNameOf(viewUrl) {
  return new URL(viewUrl).pathname.replace(/^\/image\//, '');
}

async function albumImages(albumId) {
  const state = await serviceControl('/__state');
  return state.albums.find((album) => album.id === albumId)?.images ?? [];
}

function addImagesCalls(log) {
  return log
    .filter((entry) => entry.method === 'POST' && entry.path === '/api/album')
    .map((entry) => ({ time: entry.time, body: JSON.parse(entry.body) }))
    .filter((call) => call.body.action === 'add_images');
}

async function albumChoices() {
  return browser.execute(() =>
    [...document.querySelectorAll('[data-testid="album-select"] option')].map((option) => [
      option.value,
      option.textContent,
    ]),
  );
}

describe('as a guest', () => {
  test('the Upload view as seen in the window', async () => {
    await byTestId(browser, 'drop-zone').waitForDisplayed({ timeout: 5000 });
    assert.equal(await byTestId(browser, 'album-select').isExisting(), false);
    await screenshotAtSizes(env, browser, 'upload-guest');
  });
});

describe('logged in as demo', () => {
  let uploadedNames;

  before(async () => {
    await storeServiceSession(browser, 'demo', 'demo123');
  });

  test('three images chosen for "Holidays" finish and are filed into the album in one batch', async () => {
    await browser.waitUntil(async () => (await albumChoices()).length > 1, { timeout: 5000 });
    await byTestId(browser, 'album-select').selectByAttribute('value', '101');
    assert.equal(await textOf(browser, 'queue-target'), null, 'no queue yet');

    const names = ['sunset.png', 'harbour.png', 'dunes.png'];
    const logBefore = (await serviceControl('/__log')).length;
    await chooseFiles(writeImages(names));

    const rows = await waitForRowsSettled(3);
    assert.deepEqual(
      rows.map(({ name, status, statusText, hasCopyUrl, thumbnailShown }) => ({
        name,
        status,
        statusText,
        hasCopyUrl,
        thumbnailShown,
      })),
      names.map((name) => ({
        name,
        status: 'done',
        statusText: 'Done',
        hasCopyUrl: true,
        thumbnailShown: true,
      })),
    );
    for (const row of rows) assert.match(row.viewUrl, new RegExp(`^${serviceUrl}/image/\\w+$`));
    assert.equal(await textOf(browser, 'queue-title'), 'Upload Queue (3)');
    assert.equal(await textOf(browser, 'queue-target'), '→ Holidays');

    uploadedNames = rows.map((row) => imageNameOf(row.viewUrl));
    const uploads = (await serviceControl('/__log'))
      .slice(logBefore)
      .filter((entry) => entry.method === 'POST' && entry.path.startsWith('/api/upload'));
    assert.equal(uploads.length, 3);
    for (const upload of uploads) {
      assert.ok(upload.hasUserToken);
      assert.deepEqual(
        upload.parts.filter((part) => part.name === 'albumid').map((part) => part.value),
        ['101'],
      );
    }

    // The uploads carry the album id; the batch two seconds after the last one files them again.
    let batches = [];
    await browser.waitUntil(
      async () => {
        batches = addImagesCalls((await serviceControl('/__log')).slice(logBefore));
        return batches.length > 0;
      },
      { timeout: 8000, timeoutMsg: 'no add_images call reached the service' },
    );
    assert.equal(batches.length, 1);
    assert.equal(String(batches[0].body.album_id), '101');
    assert.deepEqual([...batches[0].body.image_ids].sort(), [...uploadedNames].sort());
    const lastUploadAt = Math.max(...uploads.map((upload) => Date.parse(upload.time)));
    assert.ok(Date.parse(batches[0].time) - lastUploadAt >= 1900, 'the batch waited its 2 s');

    const filed = await albumImages(101);
    assert.deepEqual(
      filed.filter((name) => uploadedNames.includes(name)).sort(),
      [...uploadedNames].sort(),
    );
  });

  test('the done queue as seen in the window', async () => {
    assert.deepEqual(
      (await queueRows()).map((row) => row.status),
      ['done', 'done', 'done'],
    );
    assert.equal(await textOf(browser, 'queue-title'), 'Upload Queue (3)');
    await screenshotAtSizes(env, browser, 'upload-done-queue');
    await screenshotAtSizes(env, browser, 'upload-done-queue-end', {
      scrollTo: '[data-testid="queue-row"]:last-child',
    });
  });

  test('"View" goes to the default browser and the main view stays on the page', async () => {
    const before = env.openedInBrowser().length;
    const urlBefore = await browser.getUrl();
    const rows = await queueRows();
    await browser.$('[data-testid="queue-row"] [data-testid="view-link"]').click();
    await browser.waitUntil(() => env.openedInBrowser().length > before, {
      timeout: 5000,
      timeoutMsg: 'the default browser was not asked to open anything',
    });
    assert.deepEqual(env.openedInBrowser().slice(before), [rows[0].viewUrl]);
    assert.equal(await browser.getUrl(), urlBefore);
    assert.match(urlBefore, /^tavrin:\/\/localhost\//);
    assert.equal((await browser.getWindowHandles()).length, 1);
    assert.equal((await queueRows()).length, 3, 'the queue is still there');
  });

  test('a folder handed over in the address is offered by name and receives the upload', async () => {
    await browser.url('tavrin://localhost/?albumId=102&albumName=Beach');
    await byTestId(browser, 'album-select').waitForExist({ timeout: 5000 });
    // The service lists only top-level albums; the folder stays offered once that list is in.
    await browser.waitUntil(async () => (await albumChoices()).length > 2, { timeout: 5000 });
    assert.deepEqual((await albumChoices()).slice(0, 2), [
      ['', 'None (just upload)'],
      ['102', '📁 Beach'],
    ]);
    assert.equal(await byTestId(browser, 'album-select').getValue(), '102');

    await chooseFiles(writeImages(['shells.png']));
    const [row] = await waitForRowsSettled(1);
    assert.equal(row.status, 'done');
    assert.equal(await textOf(browser, 'queue-target'), '→ Beach');
    const name = imageNameOf(row.viewUrl);
    await browser.waitUntil(
      async () =>
        addImagesCalls(await serviceControl('/__log')).some(
          (call) => String(call.body.album_id) === '102' && call.body.image_ids.includes(name),
        ),
      { timeout: 8000, timeoutMsg: 'no batch went to the folder' },
    );
    assert.ok((await albumImages(102)).includes(name));
  });
});
