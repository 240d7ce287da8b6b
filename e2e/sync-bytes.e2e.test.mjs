// A sync run's file bytes in the real window: the host sends each file to the service itself, what
// reaches the stand-in is exactly what the file holds, and a file the service refuses or the host
// cannot read gets the line the host's judgement picks.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import {
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  statSync,
  truncateSync,
  writeFileSync,
} from 'node:fs';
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
async function runJob(jobId, folder, albumId, options = {}) {
  const job = {
    ...options,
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

  test('a job that removes location data sends a photo that reaches the stand-in without it', async () => {
    const session = await storeServiceSession(browser, 'demo', 'demo123');
    const albumId = await createAlbum(session.token, 'Private target');
    const folder = join(scratch, 'private');
    mkdirSync(folder);
    const made = join(scratch, 'made.jpg');
    execFileSync('convert', ['-size', '48x32', 'gradient:red-blue', '-strip', made]);
    const photoPath = join(folder, 'holiday.jpg');
    const photo = Buffer.concat([
      Buffer.from([0xff, 0xd8]),
      exifSegment(),
      readFileSync(made).subarray(2),
    ]);
    writeFileSync(photoPath, photo);
    const identify = (path) =>
      execFileSync('identify', ['-format', '%[EXIF:*]|%[orientation]', path]).toString();
    assert.match(identify(photoPath), /GPSLatitude/);
    const before = statSync(photoPath);

    const stored = await runJob('1700000000125', folder, albumId, { stripMetadata: true });
    assert.equal(stored.syncedCount, 1, stored.log.join('\n'));

    const state = await serviceControl('/__state');
    const album = state.albums.find((entry) => String(entry.id) === albumId);
    const [image] = state.images.filter((entry) => album.images.includes(entry.name));
    const response = await fetch(`${serviceUrl}/images/${image.name}.${image.ext}`);
    const served = join(scratch, 'served.jpg');
    writeFileSync(served, Buffer.from(await response.arrayBuffer()));
    const seen = identify(served);
    assert.doesNotMatch(seen, /GPS|Make/);
    assert.match(seen, /RightTop/, 'the photo keeps its orientation');
    assert.ok(readFileSync(photoPath).equals(photo), "the user's file is not written");
    assert.equal(statSync(photoPath).mtimeMs, before.mtimeMs);
  });
});

// An EXIF segment as a phone writes one: the camera's make, the orientation (turned right) and a
// GPS latitude.
function exifSegment() {
  const words = [];
  const u16 = (value) => words.push((value >> 8) & 0xff, value & 0xff);
  const u32 = (value) => {
    u16(value >>> 16);
    u16(value & 0xffff);
  };
  words.push(0x4d, 0x4d);
  u16(42);
  u32(8);
  u16(3);
  u16(0x010f);
  u16(2);
  u32(4);
  words.push(0x43, 0x61, 0x6d, 0); // "Cam"
  u16(0x0112);
  u16(3);
  u32(1);
  u16(6);
  u16(0);
  u16(0x8825);
  u16(4);
  u32(1);
  u32(8 + 2 + 36 + 4);
  u32(0);
  u16(2);
  u16(0x0001);
  u16(2);
  u32(2);
  words.push(0x4e, 0, 0, 0); // "N"
  u16(0x0002);
  u16(5);
  u32(3);
  u32(8 + 2 + 36 + 4 + 2 + 24 + 4);
  u32(0);
  for (const part of [52, 31, 7]) {
    u32(part);
    u32(1);
  }
  const payload = Buffer.concat([Buffer.from('Exif\0\0', 'latin1'), Buffer.from(words)]);
  const head = Buffer.from([0xff, 0xe1, (payload.length + 2) >> 8, (payload.length + 2) & 0xff]);
  return Buffer.concat([head, payload]);
}
