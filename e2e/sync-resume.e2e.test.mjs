// Folder sync that survives the program being killed: an incremental job killed with SIGKILL at
// random moments of its runs, again and again, keeps a sound database, sends every file in the
// end, and nothing twice but the files that were on their way at a kill. Closing the window during
// a run asks first, and the run cut short that way is continued after a restart. Also Stop on a
// running job.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { randomInt } from 'node:crypto';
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
import { setTimeout as sleep } from 'node:timers/promises';
import { seededRandom } from '../tools/stand-in/misbehaviour.mjs';
import { solidPng } from '../tools/stand-in/png.mjs';
import { startEnvironment } from './lib/app.mjs';
import { appBinary, closeWindowTool } from './lib/config.mjs';
import { byTestId, screenshotAtSizes, serviceControl, storeServiceSession } from './lib/page.mjs';
import { findWindow, waitFor, waitForWindow } from './lib/processes.mjs';
import {
  cardState,
  createAlbum,
  inJobCard,
  jobCard,
  logMessages,
  startRun,
  storeJob,
  storedJob,
  waitForRunEnd,
} from './lib/sync.mjs';

const PARALLEL = 4;
const KILL_FILES = 400;
const KILL_CYCLES = 20;
// Each kill comes at a moment drawn from 0 to this many ms after "Sync Now"; with uploads held
// SLOW_UPLOAD_MS by the stand-in, twenty runs cut that short leave files for the last run.
const KILL_WITHIN_MS = 1500;
const SLOW_UPLOAD_MS = 300;

// The kill moments come from a seeded generator: TAVRIN_E2E_KILL_SEED=<seed> repeats a run's.
const killSeed = (() => {
  const given = process.env.TAVRIN_E2E_KILL_SEED;
  if (given === undefined || given === '') return randomInt(2 ** 31);
  if (!/^\d+$/.test(given)) throw new Error(`TAVRIN_E2E_KILL_SEED is not a number: ${given}`);
  return Number(given);
})();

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
  env = await startEnvironment({ bus: 'none' });
});

after(async () => {
  await env?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

function syncDbRows(sql) {
  const file = join(env.dataHome, 'app.tavrin.desktop', 'tavrin-sync.db');
  return execFileSync('sqlite3', ['-readonly', '-batch', file, sql], { encoding: 'utf8' })
    .split('\n')
    .filter(Boolean);
}

// The files of the folder's job with a successful upload recorded, as the database file holds them.
function syncedTitles(root) {
  const folder = `'${root.replaceAll("'", "''")}'`;
  return syncDbRows(
    `SELECT f.local_filename FROM sync_files f JOIN sync_jobs j ON j.id = f.sync_job_id ` +
      `WHERE j.local_path = ${folder} AND f.status = 'synced'`,
  ).map((name) => name.replace(/\.png$/, ''));
}

async function waitUntilGone(pid) {
  await waitFor(() => {
    try {
      readlinkSync(`/proc/${pid}/exe`);
      return false;
    } catch {
      return true;
    }
  }, 'the program to be gone');
}

// The stand-in's requests: uploads with the title of the file they carried (null when the form
// never arrived whole), album calls.
async function serviceRequests() {
  const entries = await serviceControl('/__log');
  return entries.map((entry) => {
    const upload = entry.method === 'POST' && entry.path.startsWith('/api/upload');
    const file = entry.parts?.find((part) => part.kind === 'file');
    return {
      seq: entry.seq,
      upload,
      album: entry.path === '/api/album',
      title: upload && file ? file.filename.replace(/\.png$/, '') : null,
    };
  });
}

async function lastLoggedSeq() {
  return (await serviceControl('/__log')).at(-1)?.seq ?? 0;
}

async function requestsSince(seq) {
  return (await serviceRequests()).filter((r) => r.seq > seq);
}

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

function isRunning(pid) {
  try {
    readlinkSync(`/proc/${pid}/exe`);
    return true;
  } catch {
    return false;
  }
}

// The question the program asks before its window closes: a box of its own, titled with the
// program's name alone (the main window's title carries the run's numbers in front).
const QUESTION_TITLE = '^Tavrin Desktop$';

// Closes the window as a window manager's close button does, and answers the question the
// program asks with the given key.
async function closeAndAnswer(window, key) {
  execFileSync(closeWindowTool, [window], { env: { ...process.env, DISPLAY: env.display } });
  const question = await waitForWindow(env.display, QUESTION_TITLE);
  env.xdotool('windowfocus', '--sync', question);
  env.xdotool('key', '--clearmodifiers', key);
}

// What one run did before its kill, read from the stand-in's requests between that run's start and
// the next one's and from the records before and after the kill.
function killOutcome(kill, window) {
  const uploads = window.filter((r) => r.upload);
  const newly = [...kill.recordedAfter].filter((title) => !kill.recordedBefore.has(title));
  const sent = new Set(uploads.map((r) => r.title));
  // Files the service may hold with no record of them: the next run sends them again.
  const inFlight = uploads.filter((r) => !kill.recordedAfter.has(r.title));
  let landed = 'before the album was read';
  if (uploads.length > 0) landed = 'during the uploads';
  else if (window.some((r) => r.album)) landed = 'reading the album, making folders';
  if (kill.recordedAfter.size === KILL_FILES) landed = 'after the run ended';
  return {
    landed,
    newly,
    inFlight,
    // taken: the stand-in read the whole form (and kept the image); the others were cut short
    taken: inFlight.filter((r) => r.title !== null),
    resent: uploads.filter((r) => kill.recordedBefore.has(r.title)),
    recordedUnsent: newly.filter((title) => !sent.has(title)),
  };
}

describe('folder sync across a kill', () => {
  test('an incremental job killed again and again mid-run sends each file once, bar those in flight', async (t) => {
    t.diagnostic(`kill seed ${killSeed} (TAVRIN_E2E_KILL_SEED=${killSeed} repeats these kills)`);
    const random = seededRandom(killSeed);
    const { root, titles } = writeImages('resume', KILL_FILES);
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

    // Slow answers keep every kill inside the run: the service takes a file only after the delay.
    await serviceControl('/__misbehave', {
      mode: 'slow',
      delayMs: SLOW_UPLOAD_MS,
      paths: ['/api/upload'],
    });
    const kills = [];
    let recorded = new Set();
    for (let cycle = 1; cycle <= KILL_CYCLES; cycle += 1) {
      if (cycle > 1) program = await openProgram();
      const from = await lastLoggedSeq();
      const killAfterMs = Math.floor(random() * KILL_WITHIN_MS);
      await startRun(program.browser, jobId);
      await sleep(killAfterMs);
      process.kill(program.pid, 'SIGKILL');
      await waitUntilGone(program.pid);

      assert.deepEqual(
        syncDbRows('PRAGMA integrity_check'),
        ['ok'],
        `the sync database is sound after kill ${cycle}`,
      );
      const now = new Set(syncedTitles(root));
      const lost = [...recorded].filter((title) => !now.has(title));
      assert.deepEqual(lost, [], `kill ${cycle} lost no record`);
      const kill = { cycle, killAfterMs, from, recordedBefore: recorded, recordedAfter: now };
      kills.push(kill);
      recorded = now;
      // Told at once, so that a later failure still shows where the kills landed.
      const { landed, newly, inFlight } = killOutcome(kill, await requestsSince(from));
      t.diagnostic(
        `kill ${cycle} at ${killAfterMs} ms: ${landed}, ${newly.length} recorded, ` +
          `${inFlight.length} in flight`,
      );
      assert.ok(
        inFlight.length <= PARALLEL,
        `at most ${PARALLEL} uploads on their way at kill ${cycle}: ${inFlight.length}`,
      );
    }
    await serviceControl('/__misbehave', { mode: 'normal' });

    program = await openProgram();
    const { browser } = program;
    const finalFrom = await lastLoggedSeq();
    await startRun(browser, jobId);
    assert.equal((await waitForRunEnd(browser, { timeout: 120000 })).status, 'idle');
    await browser.waitUntil(async () => (await storedJob(browser, jobId))?.status === 'idle', {
      timeout: 5000,
      timeoutMsg: 'the stored job still reads "syncing"',
    });
    // The stored log keeps only the latest lines of so long a run; the counts tell the rest.
    const job = await storedJob(browser, jobId);
    assert.equal(
      logMessages(job.log).at(-1),
      `Sync complete: ${KILL_FILES - recorded.size} uploaded, 0 failed`,
    );
    assert.deepEqual([job.fileCount, job.syncedCount], [KILL_FILES, KILL_FILES]);
    assert.deepEqual(syncDbRows('PRAGMA integrity_check'), ['ok'], 'sound after the last run');
    assert.equal(syncedTitles(root).length, KILL_FILES, 'every file has its record');

    // What reached the stand-in between one kill and the next, read once it has taken all of it.
    const requests = await serviceRequests();
    const between = (from, to) =>
      requests.filter((r) => r.seq > from && (to === undefined || r.seq <= to));
    const inFlightTimes = new Map();
    const rows = kills.map((kill, i) => {
      const outcome = killOutcome(kill, between(kill.from, kills[i + 1]?.from ?? finalFrom));
      assert.deepEqual(outcome.resent, [], `run ${kill.cycle} sent only files without a record`);
      assert.deepEqual(outcome.recordedUnsent, [], `run ${kill.cycle} recorded only what it sent`);
      for (const r of outcome.taken) {
        inFlightTimes.set(r.title, (inFlightTimes.get(r.title) ?? 0) + 1);
      }
      return [
        kill.cycle,
        kill.killAfterMs,
        outcome.landed,
        outcome.newly.length,
        outcome.inFlight.length,
        outcome.taken.length,
        kill.recordedAfter.size,
      ];
    });
    const table = [
      ['kill', 'ms after Sync Now', 'landed', 'recorded', 'in flight', 'of them taken', 'in all'],
      ...rows,
    ];
    for (const row of table) t.diagnostic(row.join(' | '));
    assert.ok(
      rows.filter((row) => row[2] === 'during the uploads').length >= KILL_CYCLES / 2,
      'most kills landed among the uploads',
    );
    assert.ok(recorded.size < KILL_FILES, 'the kills left files for the last run');

    const lastRun = between(finalFrom).filter((r) => r.upload);
    assert.deepEqual(
      lastRun.map((r) => r.title).sort(),
      titles.filter((title) => !recorded.has(title)),
      'the last run sent each file without a record, once',
    );
    const counts = await storedTitleCounts(titles);
    assert.deepEqual(
      titles.filter((title) => !counts.has(title)),
      [],
      'every file reached the service',
    );
    const again = titles.filter((title) => counts.get(title) > 1);
    t.diagnostic(
      `the service holds all ${titles.length} files, ${again.length} of them more than once`,
    );
    const overSent = titles.filter(
      (title) => counts.get(title) > 1 + (inFlightTimes.get(title) ?? 0),
    );
    assert.deepEqual(overSent, [], 'a file reached the service again only after a kill in flight');
  });

  test('closing the window during a run asks first, and Continue sends the rest after a restart', async () => {
    const count = 40;
    const { root, titles } = writeImages('closed', count);
    let program = await openProgram();
    const albumId = await createAlbum(program.token, 'Close target');
    const jobId = '1800000000003';
    await storeJob(program.browser, {
      id: jobId,
      localPath: root,
      albumId,
      folderName: 'Closed',
      parallelUploads: 2,
    });
    await serviceControl('/__misbehave', { mode: 'slow', delayMs: 200, paths: ['/api/upload'] });
    try {
      await startRun(program.browser, jobId);
      await waitFor(
        async () => (await storedTitleCounts(titles)).size >= 3,
        'three uploads to reach the stand-in',
        30000,
      );
      const window = env.appWindow();
      assert.match(env.xdotool('getwindowname', window), /^Syncing /);
      await closeAndAnswer(window, 'Escape');
      await waitFor(
        () => findWindow(env.display, QUESTION_TITLE) === undefined,
        'the question to go',
      );
      assert.ok(isRunning(program.pid), 'answering no keeps the program');
      assert.match(env.xdotool('getwindowname', window), /^Syncing /, 'and its window');
      const before = (await storedTitleCounts(titles)).size;
      await waitFor(
        async () => (await storedTitleCounts(titles)).size > before,
        'the run to go on',
        30000,
      );

      // The page stores its counts a moment after each file (writes are coalesced); the card
      // after a restart can only tell of what was stored before the program ended.
      await waitFor(
        async () => ((await storedJob(program.browser, jobId))?.syncedCount ?? 0) > 0,
        'the page to store how many files went',
        30000,
      );
      await closeAndAnswer(window, 'alt+y');
      await waitFor(() => !isRunning(program.pid), 'the program to end', 10000);
    } finally {
      await serviceControl('/__misbehave', { mode: 'normal' });
    }
    const sentBeforeClose = await storedTitleCounts(titles);
    assert.ok(sentBeforeClose.size < count, 'the run was cut short');

    program = await openProgram();
    const { browser } = program;
    const state = await cardState(browser, jobId);
    assert.equal(state.status, 'interrupted');
    const job = await storedJob(browser, jobId);
    assert.match(
      await inJobCard(browser, jobId, 'sync-interrupted').getText(),
      new RegExp(
        `^The run was cut short after ${job.syncedCount} of ${count} files were uploaded\\.$`,
      ),
    );
    assert.ok(job.syncedCount > 0, 'the card tells of the files that went');
    await screenshotAtSizes(env, browser, 'sync-interrupted-card', {
      scrollTo: `[data-job-id="${jobId}"]`,
    });

    await inJobCard(browser, jobId, 'sync-continue').click();
    await browser.waitUntil(
      async () =>
        (await cardState(browser, jobId)).status === 'idle' &&
        (await storedJob(browser, jobId))?.status === 'idle',
      { timeout: 60000, timeoutMsg: 'the continued run did not end idle' },
    );
    const log = logMessages((await storedJob(browser, jobId)).log);
    const continued = /^Continuing the interrupted run: (\d+) files already uploaded$/;
    const already = Number(log.map((line) => continued.exec(line)).find(Boolean)?.[1]);
    assert.ok(already > 0 && already < count, `${already} already uploaded`);
    assert.equal(log.at(-1), `Sync complete: ${count - already} uploaded, 0 failed`);
    const counts = await storedTitleCounts(titles);
    assert.deepEqual(
      titles.filter((title) => !counts.has(title)),
      [],
      'every file reached the service',
    );
    const twice = titles.filter((title) => counts.get(title) > 1);
    assert.ok(twice.length <= 2, `only files in flight at the close went twice: ${twice}`);
  });

  test('after a reload during a run, closing the window asks nothing', async () => {
    const { root, titles } = writeImages('reloaded', 30);
    const program = await openProgram();
    const jobId = '1800000000004';
    const albumId = await createAlbum(program.token, 'Reload target');
    await storeJob(program.browser, {
      id: jobId,
      localPath: root,
      albumId,
      folderName: 'Reloaded',
    });
    await serviceControl('/__misbehave', { mode: 'slow', delayMs: 200, paths: ['/api/upload'] });
    try {
      await startRun(program.browser, jobId);
      await waitFor(
        async () => (await storedTitleCounts(titles)).size >= 1,
        'an upload to reach the stand-in',
        30000,
      );
      await program.browser.refresh();
      await jobCard(program.browser, jobId).waitForExist({ timeout: 10000 });
      assert.equal((await cardState(program.browser, jobId)).status, 'interrupted');
      execFileSync(closeWindowTool, [env.appWindow()], {
        env: { ...process.env, DISPLAY: env.display },
      });
      await waitFor(() => !isRunning(program.pid), 'the program to end', 10000);
    } finally {
      await serviceControl('/__misbehave', { mode: 'normal' });
    }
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
