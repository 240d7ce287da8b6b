// Folder sync that survives the program being killed: an incremental job run again after a
// SIGKILL in the middle of its uploads sends every file, and nothing twice but the files that were
// on their way at the kill. Also Stop on a running job.
import assert from 'node:assert/strict';
import {
  chmodSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  readlinkSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { solidPng } from '../tools/stand-in/png.mjs';
import { invokeInPage, startEnvironment } from './lib/app.mjs';
import { appBinary } from './lib/config.mjs';
import { byTestId, serviceControl, storeServiceSession } from './lib/page.mjs';
import { waitFor } from './lib/processes.mjs';
import {
  SYNC_JOBS_KEY,
  chooseFolder,
  createAlbum,
  inJobCard,
  jobCard,
  logMessages,
  startRun,
  storedJob,
  waitForRunEnd,
} from './lib/sync.mjs';

const PARALLEL = 4;

let env;
let scratch;
let wrapper;
let pidFile;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tavrin-e2e-resume-'));
  pidFile = join(scratch, 'pid');
  // Stands in for the program and writes down its process id: exec keeps it.
  wrapper = join(scratch, 'run.sh');
  writeFileSync(wrapper, `#!/bin/sh\necho $$ > '${pidFile}'\nexec '${appBinary}' "$@"\n`);
  chmodSync(wrapper, 0o755);
  env = await startEnvironment();
});

after(async () => {
  await env?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A new window of the program, at the folder sync view, logged in as demo.
async function openProgram() {
  await env.endSession();
  rmSync(pidFile, { force: true });
  const browser = await env.newSession({ binary: wrapper });
  const pid = Number(readFileSync(pidFile, 'utf8').trim());
  assert.equal(readlinkSync(`/proc/${pid}/exe`), appBinary, 'the pid is the program itself');
  const session = await storeServiceSession(browser, 'demo', 'demo123');
  await browser.url('tavrin://localhost/sync');
  await byTestId(browser, 'sync-add-toggle').waitForDisplayed({ timeout: 5000 });
  return { browser, pid, token: session.token };
}

function writeImages(name, count) {
  const root = join(scratch, name);
  const files = [];
  for (let i = 0; i < count; i += 1) {
    const dir = join(root, `d${i % 3}`);
    mkdirSync(dir, { recursive: true });
    const filename = `${name}-${String(i).padStart(3, '0')}.png`;
    writeFileSync(join(dir, filename), solidPng(4, 4, [i % 256, 40, 90]));
    files.push(filename.replace(/\.png$/, ''));
  }
  return { root, titles: files };
}

// Puts a job into the page's stored list, as the add form would, and shows it.
async function storeJob(browser, job) {
  await chooseFolder(browser, job.localPath);
  await browser.execute(
    (key, record) => {
      const jobs = JSON.parse(localStorage.getItem(key) ?? '[]');
      localStorage.setItem(key, JSON.stringify([...jobs, record]));
    },
    SYNC_JOBS_KEY,
    { status: 'idle', fileCount: 0, syncedCount: 0, log: [], ...job },
  );
  await browser.refresh();
  await jobCard(browser, job.id).waitForExist({ timeout: 10000 });
}

// How many times the stand-in holds each title among the user's images.
async function storedTitleCounts(titles) {
  const state = await serviceControl('/__state');
  const wanted = new Set(titles);
  const counts = new Map();
  for (const image of state.images) {
    if (wanted.has(image.title)) counts.set(image.title, (counts.get(image.title) ?? 0) + 1);
  }
  return counts;
}

async function syncedRecords(browser, hostJobId) {
  const answer = await invokeInPage(browser, 'get_sync_files', { jobId: hostJobId });
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
}

const titleOf = (record) => record.local_filename.replace(/\.png$/, '');

describe('folder sync across a kill', () => {
  test('an incremental job killed mid-run sends, when run again, only what was not sent', async () => {
    const count = 150;
    const { root, titles } = writeImages('resume', count);
    let program = await openProgram();
    const albumId = await createAlbum(program.token, 'Resume target');
    const jobId = '1800000000001';
    await storeJob(program.browser, {
      id: jobId,
      localPath: root,
      albumId,
      folderName: 'Resume',
      skipUnchanged: true,
      parallelUploads: PARALLEL,
    });

    await serviceControl('/__misbehave', { mode: 'slow', delayMs: 120, paths: ['/api/upload'] });
    await startRun(program.browser, jobId);
    await waitFor(
      async () => [...(await storedTitleCounts(titles)).values()].length >= 40,
      'forty uploads to reach the stand-in',
      60000,
    );
    process.kill(program.pid, 'SIGKILL');
    await waitFor(() => {
      try {
        readlinkSync(`/proc/${program.pid}/exe`);
        return false;
      } catch {
        return true;
      }
    }, 'the program to be gone');
    await serviceControl('/__misbehave', { mode: 'normal' });

    program = await openProgram();
    const { browser } = program;
    const job = await storedJob(browser, jobId);
    assert.ok(job, 'the job outlived the kill');
    const link = await invokeInPage(browser, 'link_sync_job', {
      localPath: root,
      albumId,
      folderName: 'Resume',
    });
    assert.equal(link.ok, true, JSON.stringify(link));
    const hostJobId = link.value.id;
    const recorded = (await syncedRecords(browser, hostJobId)).filter((r) => r.status === 'synced');
    const sentBeforeKill = await storedTitleCounts(titles);
    assert.ok(recorded.length > 0 && recorded.length < count, `${recorded.length} recorded`);
    for (const record of recorded) {
      assert.equal(
        sentBeforeKill.get(titleOf(record)),
        1,
        `${record.local_filename} was sent once`,
      );
      assert.match(record.remote_image_id ?? '', /^\w+$/, 'the record keeps the image name');
    }
    const recordedTitles = new Set(recorded.map(titleOf));
    const inFlight = [...sentBeforeKill.keys()].filter((title) => !recordedTitles.has(title));
    assert.ok(
      inFlight.length <= PARALLEL,
      `at most ${PARALLEL} uploads were on their way at the kill: ${inFlight.join(', ')}`,
    );

    await startRun(browser, jobId);
    assert.equal((await waitForRunEnd(browser, { timeout: 120000 })).status, 'idle');
    await browser.waitUntil(async () => (await storedJob(browser, jobId))?.status === 'idle', {
      timeout: 5000,
      timeoutMsg: 'the stored job still reads "syncing"',
    });
    const log = logMessages((await storedJob(browser, jobId)).log);
    assert.equal(
      log.filter((line) => line.startsWith('Skipped ')).join('\n'),
      `Skipped ${recorded.length} unchanged files`,
    );
    assert.equal(log.at(-1), `Sync complete: ${count - recorded.length} uploaded, 0 failed`);

    const counts = await storedTitleCounts(titles);
    assert.deepEqual(
      titles.filter((title) => !counts.has(title)),
      [],
      'every file reached the service',
    );
    const twice = titles.filter((title) => counts.get(title) > 1);
    assert.deepEqual(
      twice.filter((title) => !inFlight.includes(title)),
      [],
      'only files in flight at the kill were sent twice',
    );
    const after = await syncedRecords(browser, hostJobId);
    assert.equal(after.filter((r) => r.status === 'synced').length, count);
  });

  test('Stop ends a running job idle, with what it sent', async () => {
    const count = 40;
    const { root, titles } = writeImages('stopped', count);
    const { browser, token } = await openProgram();
    const jobId = '1800000000002';
    const albumId = await createAlbum(token, 'Stop target');
    await storeJob(browser, {
      id: jobId,
      localPath: root,
      albumId,
      folderName: 'Stop',
      parallelUploads: 2,
    });
    await serviceControl('/__misbehave', { mode: 'slow', delayMs: 300, paths: ['/api/upload'] });
    try {
      await startRun(browser, jobId);
      await waitFor(
        async () => (await storedTitleCounts(titles)).size >= 3,
        'three uploads to reach the stand-in',
        30000,
      );
      await inJobCard(browser, jobId, 'sync-stop').click();
      assert.equal((await waitForRunEnd(browser, { timeout: 30000 })).status, 'idle');
    } finally {
      await serviceControl('/__misbehave', { mode: 'normal' });
    }
    await browser.waitUntil(async () => (await storedJob(browser, jobId))?.status === 'idle', {
      timeout: 5000,
      timeoutMsg: 'the stored job still reads "syncing"',
    });
    const job = await storedJob(browser, jobId);
    const log = logMessages(job.log);
    const end = /^Sync stopped: (\d+) uploaded, 0 failed$/.exec(log.at(-1));
    assert.ok(end, log.at(-1));
    const uploaded = Number(end[1]);
    assert.equal(job.syncedCount, uploaded);
    const cancelled = log.filter((line) => line.startsWith('Upload cancelled: '));
    assert.ok(cancelled.length <= 2, 'only the files in flight were cancelled');
    assert.equal(
      log.filter((line) => line.startsWith('Uploaded ')).length,
      uploaded,
      'each file it counts was answered',
    );
    assert.ok(uploaded < count, 'the run ended before its last file');
    const card = await inJobCard(browser, jobId, 'sync-now');
    assert.equal(await card.getText(), 'Sync Now');
    assert.equal(await inJobCard(browser, jobId, 'sync-stop').isExisting(), false);
  });
});
