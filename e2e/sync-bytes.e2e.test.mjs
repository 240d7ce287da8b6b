// A sync run's file bytes in the real window: the host sends each file to the service itself, what
// reaches the stand-in is exactly what the file holds, and a file the service refuses or the host
// cannot read gets the line the host's judgement picks.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, truncateSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startEnvironment } from './lib/app.mjs';
import { serviceUrl } from './lib/config.mjs';
import { byTestId, serviceControl, storeServiceSession } from './lib/page.mjs';
import {
  SYNC_JOBS_KEY,
  chooseFolder,
  createAlbum,
  jobCard,
  logMessages,
  startRun,
  storedJob,
  waitForRunEnd,
} from './lib/sync.mjs';

let env;
let browser;
let scratch;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tavrin-e2e-bytes-'));
  env = await startEnvironment({ bus: 'none' });
  browser = await env.newSession();
});

after(async () => {
  await env?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Runs a job of `folder` into `albumId` from its card and gives back the stored job once it ended.
async function runJob(jobId, folder, albumId) {
  const job = {
    id: jobId,
    localPath: folder,
    albumId,
    folderName: 'bytes',
    status: 'idle',
    fileCount: 0,
    syncedCount: 0,
    log: [],
  };
  await chooseFolder(browser, folder);
  await browser.execute(
    (key, list) => localStorage.setItem(key, list),
    SYNC_JOBS_KEY,
    JSON.stringify([job]),
  );
  await browser.url('tavrin://localhost/sync');
  await jobCard(browser, jobId).waitForExist({ timeout: 10000 });
  await byTestId(browser, 'sync-add-toggle').waitForDisplayed({ timeout: 5000 });

  await startRun(browser, jobId);
  const outcome = await waitForRunEnd(browser, { timeout: 60000 });
  const stored = await storedJob(browser, jobId);
  assert.equal(outcome.status, 'idle', stored?.log.at(-1));
  return stored;
}

describe('file bytes for a sync run', () => {
  test("a run's upload of a 3 MiB file is byte-identical on the stand-in", async () => {
    const session = await storeServiceSession(browser, 'demo', 'demo123');
    const albumId = await createAlbum(session.token, 'Bytes target');
    const folder = join(scratch, 'photos');
    mkdirSync(folder);
    const files = {
      'large.jpg': randomBytes(3 * 1024 * 1024),
      'tiny.png': randomBytes(1),
      'small.gif': randomBytes(1000),
    };
    for (const [name, bytes] of Object.entries(files)) writeFileSync(join(folder, name), bytes);

    const stored = await runJob('1700000000123', folder, albumId);
    assert.equal(stored.syncedCount, 3, stored.log.join('\n'));

    const state = await serviceControl('/__state');
    const album = state.albums.find((entry) => String(entry.id) === albumId);
    const uploaded = state.images.filter((image) => album.images.includes(image.name));
    assert.deepEqual(uploaded.map((image) => image.title).sort(), ['large', 'small', 'tiny']);
    for (const image of uploaded) {
      const local = Object.entries(files).find(([name]) => name.startsWith(`${image.title}.`));
      const response = await fetch(`${serviceUrl}/images/${image.name}.${image.ext}`);
      assert.equal(response.status, 200, image.title);
      const served = Buffer.from(await response.arrayBuffer());
      assert.ok(served.equals(local[1]), `${image.title}: ${served.length} of ${local[1].length}`);
    }
  });

  test('a file the service refuses and one the host cannot read each get their line', async () => {
    const session = await storeServiceSession(browser, 'demo', 'demo123');
    const albumId = await createAlbum(session.token, 'Judged target');
    const folder = join(scratch, 'judged');
    mkdirSync(folder);
    writeFileSync(join(folder, 'empty.png'), '');
    // Past the largest file the host reads, without writing it: it is refused before any read.
    const big = join(folder, 'big.jpg');
    writeFileSync(big, '');
    truncateSync(big, 256 * 1024 * 1024 + 1);

    const stored = await runJob('1700000000124', folder, albumId);
    const log = logMessages(stored.log);
    const fileLines = log.filter((line) => /empty\.png|big\.jpg/.test(line));
    assert.deepEqual(
      fileLines.filter((line) => line.includes('empty.png')),
      ['Uploading empty.png → (root)', 'Failed: empty.png (The uploaded file is empty)'],
      log.join('\n'),
    );
    assert.deepEqual(
      fileLines.filter((line) => line.includes('big.jpg')),
      [
        `Error uploading big.jpg: Failed to read file ${big}: File is too large ` +
          `(${256 * 1024 * 1024 + 1} bytes; the limit is ${256 * 1024 * 1024} bytes)`,
      ],
      log.join('\n'),
    );
    assert.equal(log.at(-1), 'Sync complete: 0 uploaded, 2 failed');
    assert.equal(stored.failedCount, 2);
  });
});
