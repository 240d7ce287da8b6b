// Folder sync in the real window: a job added with the native folder chooser mirrors a folder
// tree into an album on the stand-in; a reload during a run loses nothing.
import assert from 'node:assert/strict';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { basename, dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { solidPng } from '../tools/stand-in/png.mjs';
import { invokeInPage, startEnvironment } from './lib/app.mjs';
import { byTestId, screenshotAtSizes, serviceControl, storeServiceSession } from './lib/page.mjs';
import {
  cardState,
  createAlbum,
  expandJob,
  inJobCard,
  jobCard,
  logMessages,
  scrollLog,
  shownJobIds,
  startRun,
  storedJob,
  waitForCardToShow,
  waitForRunEnd,
} from './lib/sync.mjs';

const TIME_STAMPED = /^\[[^\]]*\d{1,2}[:.]\d{2}[:.]\d{2}[^\]]*\] ./;
const CHOOSER_TITLE = '^Select folder to sync$';

let env;
let browser;
let scratch;
let albumId;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tavrin-e2e-sync-'));
  env = await startEnvironment({ bus: 'none' });
  browser = await env.newSession();
  const session = await storeServiceSession(browser, 'demo', 'demo123');
  albumId = await createAlbum(session.token, 'Sync target');
  await browser.url('tavrin://localhost/sync');
  await byTestId(browser, 'sync-add-toggle').waitForDisplayed({ timeout: 5000 });
});

after(async () => {
  await env?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// Writes `files` (relative path → bytes) under a new folder and gives back its path.
function writeTree(name, files) {
  const root = join(scratch, name);
  for (const [relative, bytes] of Object.entries(files)) {
    const path = join(root, relative);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, bytes);
  }
  return root;
}

const png = (seed) => solidPng(8, 8, [seed % 256, (seed * 7) % 256, 90]);

const chosenFolder = () => byTestId(browser, 'sync-folder-input').getValue();

// The folder chooser is the host's GTK dialog: its location field takes the typed path. When the
// folder has sub-folders, the field's completion takes the first Return (it appends "/", lists
// them and fills in the prefix they share), so Return is pressed again while the dialog stays
// open; the sub-folders of the trees here share no prefix, so nothing is filled in.
async function chooseFolderNatively(path) {
  await byTestId(browser, 'sync-choose-folder').click();
  let chooser;
  await browser.waitUntil(async () => (chooser = env.findWindow(CHOOSER_TITLE)) !== undefined, {
    timeout: 10000,
    timeoutMsg: 'the folder chooser did not open',
  });
  env.xdotool('windowfocus', '--sync', chooser);
  env.xdotool('key', '--window', chooser, 'ctrl+l');
  env.xdotool('type', '--window', chooser, '--delay', '2', path);
  for (let presses = 1; ; presses += 1) {
    env.xdotool('key', '--window', chooser, 'Return');
    const closed = await browser
      .waitUntil(async () => env.findWindow(CHOOSER_TITLE) === undefined, { timeout: 2000 })
      .catch(() => false);
    if (closed) break;
    if (presses === 3) {
      env.screenshot('sync-chooser-failure');
      throw new Error(`the folder chooser stayed open after ${presses} presses of Return`);
    }
  }
  await browser
    .waitUntil(async () => (await chosenFolder()) === path, { timeout: 5000 })
    .catch(() => undefined);
  assert.equal(await chosenFolder(), path, 'the form shows the chosen folder');
}

async function selectAlbum(id) {
  const select = byTestId(browser, 'sync-album-select');
  await browser.$(`[data-testid="sync-album-select"] option[value="${id}"]`).waitForExist({
    timeout: 5000,
  });
  await select.selectByAttribute('value', id);
}

// Typed into the element: the driver's key actions drop the second of two equal letters in a row.
async function typeName(name) {
  const input = byTestId(browser, 'sync-name-input');
  await input.click();
  await browser.keys(['Control', 'a']);
  await browser.keys(['Backspace']);
  await input.addValue(name);
}

// Adds a job through the form, as a user would; gives back the new job's id. The form offers
// "Skip unchanged files" for a new job; `skipUnchanged` false turns it off, for a plain job.
async function addJobThroughView(folder, name, { skipUnchanged = false } = {}) {
  const before = await shownJobIds(browser);
  await byTestId(browser, 'sync-add-toggle').click();
  await byTestId(browser, 'sync-form').waitForDisplayed({ timeout: 5000 });
  await chooseFolderNatively(folder);
  assert.equal(
    await byTestId(browser, 'sync-name-input').getValue(),
    basename(folder),
    'an empty display name takes the chosen folder name',
  );
  await selectAlbum(albumId);
  await typeName(name);
  const skip = byTestId(browser, 'sync-skip-unchanged');
  assert.equal(await skip.isSelected(), true, 'a new job skips unchanged files');
  if (!skipUnchanged) await skip.click();
  await byTestId(browser, 'sync-add-job').click();
  await byTestId(browser, 'sync-form').waitForExist({ reverse: true, timeout: 5000 });
  let added = [];
  await browser.waitUntil(
    async () => (added = (await shownJobIds(browser)).filter((id) => !before.includes(id))).length,
    { timeout: 5000, timeoutMsg: 'no card for the new job' },
  );
  assert.equal(added.length, 1);
  const job = await storedJob(browser, added[0]);
  assert.deepEqual(
    [job.localPath, job.albumId, job.folderName],
    [folder, albumId, name],
    'the job holds what the form was given',
  );
  return added[0];
}

async function runAndWait(jobId, timeout = 30000) {
  await startRun(browser, jobId);
  const outcome = await waitForRunEnd(browser, { timeout });
  // The run's end is always written through to storage.
  await browser.waitUntil(async () => (await storedJob(browser, jobId))?.status !== 'syncing', {
    timeout: 5000,
    timeoutMsg: 'the stored job still reads "syncing" after the run',
  });
  return outcome;
}

// The run's end as the view shows it, for runs whose writes may not reach storage.
async function runAndWaitInView(jobId, timeout = 60000) {
  await startRun(browser, jobId);
  return waitForRunEnd(browser, { timeout });
}

// The card's log box holds `log`, line for line: the lines drawn at its top and at its end match,
// and the box is as tall as all of them.
async function assertCardShowsLog(jobId, log) {
  await expandJob(browser, jobId);
  await scrollLog(browser, jobId, 'top', log[0]);
  const top = await cardState(browser, jobId);
  assert.equal(top.logLength, log.length, 'the log box holds every line');
  const topLines = top.logLines.map((line) => line.text);
  assert.deepEqual(topLines, log.slice(0, topLines.length));
  await scrollLog(browser, jobId, 'end', log.at(-1));
  const endLines = (await cardState(browser, jobId)).logLines.map((line) => line.text);
  assert.deepEqual(endLines, log.slice(-endLines.length));
}

// The album and its folders on the stand-in: folder name → titles of its images.
async function albumContents(id) {
  const state = await serviceControl('/__state');
  const titleOf = new Map(state.images.map((image) => [image.name, image.title]));
  const titles = (album) => album.images.map((name) => titleOf.get(name)).sort();
  const album = state.albums.find((entry) => String(entry.id) === id);
  const folders = state.albums.filter((entry) => String(entry.parent_id) === id);
  return {
    root: titles(album),
    folders: Object.fromEntries(folders.map((folder) => [folder.title, titles(folder)])),
    folderIds: Object.fromEntries(folders.map((folder) => [folder.title, String(folder.id)])),
    nested: state.albums.filter((entry) => folders.some((f) => f.id === entry.parent_id)),
  };
}

const uploadsSince = async (seq) =>
  (await serviceControl('/__log')).filter(
    (entry) => entry.seq > seq && entry.method === 'POST' && entry.path.startsWith('/api/upload'),
  );
const lastSeq = async () => (await serviceControl('/__log')).at(-1)?.seq ?? 0;

const MEDIA_TYPES = { png: 'image/png', jpg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp' };
// "rgb(r, g, b)" with red well above the other two.
function isRed(color) {
  const [r, g, b] = color.match(/\d+/g).map(Number);
  return r > 150 && r > 2 * g && r > 2 * b;
}

const labelOf = (file) => (file.relative_dir ? `${file.relative_dir}/` : '(root)');

// Every line a run over `files` (in scan order) writes, with the album's folders as they stand.
function expectedRunLog({ path, files, folderIds, foldersExisted }) {
  const dirs = [...new Set(files.map((file) => file.relative_dir ?? ''))];
  const subdirs = dirs.filter(Boolean);
  return [
    `Starting sync for folder: ${path}`,
    `Target album: ${albumId}`,
    'Scanning folder...',
    `Scan returned ${files.length} total files`,
    `Found ${files.length} image files (jpg, png, gif, webp, ico)`,
    ...(dirs.length > 1
      ? [`Found ${dirs.length} subdirectories:`, ...dirs.map((dir) => `  ${dir || '(root)'}`)]
      : []),
    'Checking existing folders...',
    ...(foldersExisted ? [`Found ${Object.keys(folderIds).length} existing folders`] : []),
    ...subdirs.flatMap((dir) =>
      foldersExisted
        ? [`Folder "${dir}" already exists → ${folderIds[dir]}`]
        : [`Creating folder: ${dir}`, `Created folder "${dir}" → ${folderIds[dir]}`],
    ),
    ...files.flatMap((file) => [
      `Uploading ${file.filename} → ${labelOf(file)}`,
      `Uploaded ${file.filename}`,
    ]),
    `Sync complete: ${files.length} uploaded, 0 failed`,
  ];
}

// Image titles by folder ("" for the album itself), as the tree holds them.
function titlesByFolder(files) {
  const byFolder = {};
  for (const file of files) {
    const dir = file.relative_dir ?? '';
    (byFolder[dir] ??= []).push(file.filename.replace(/\.[^.]*$/, ''));
  }
  for (const titles of Object.values(byFolder)) titles.sort();
  return byFolder;
}

async function scan(path) {
  const scanned = await invokeInPage(browser, 'scan_folder', { path });
  assert.equal(scanned.ok, true, `scan of ${path}`);
  return scanned.value;
}

describe('folder sync', () => {
  let holidayJob;
  let holidayDir;
  let holidayScan;
  let cameraJob;
  let cameraDir;
  let goneJob;

  test('a job added with the native chooser mirrors the tree into the album', async () => {
    holidayDir = writeTree('holiday', {
      'r1.png': png(1),
      'r2.jpg': randomBytes(3000),
      'a/a1.png': png(2),
      'a/a2.gif': randomBytes(1500),
      'a/readme.md': 'not an image',
      'b/b1.webp': randomBytes(2500),
      'x/y/xy1.png': png(3),
      'notes.txt': 'not an image either',
    });
    holidayJob = await addJobThroughView(holidayDir, 'Holiday photos');
    const added = await storedJob(browser, holidayJob);
    assert.match(added.id, /^\d{13}$/);
    assert.deepEqual(added, {
      id: holidayJob,
      localPath: holidayDir,
      albumId,
      folderName: 'Holiday photos',
      status: 'idle',
      fileCount: 0,
      syncedCount: 0,
      log: [],
    });

    holidayScan = await scan(holidayDir);
    assert.equal(holidayScan.length, 6, 'the scan finds the six images');
    const seq = await lastSeq();
    assert.equal((await runAndWait(holidayJob)).status, 'idle');

    const contents = await albumContents(albumId);
    const expected = titlesByFolder(holidayScan);
    assert.deepEqual(contents.root, expected['']);
    assert.deepEqual(contents.folders, { a: expected.a, b: expected.b, 'x/y': expected['x/y'] });
    assert.deepEqual(contents.nested, [], 'folders are never nested');

    const uploads = await uploadsSince(seq);
    assert.deepEqual(
      uploads.map((entry) => {
        const file = entry.parts.find((part) => part.name === 'file');
        const target = entry.parts.find((part) => part.name === 'albumid')?.value;
        return [file.filename, file.mimeType, target];
      }),
      holidayScan.map((file) => [
        file.filename,
        MEDIA_TYPES[file.filename.split('.').pop()],
        file.relative_dir ? contents.folderIds[file.relative_dir] : albumId,
      ]),
      'one upload per image, one at a time in scan order, with its media type and target',
    );

    const job = await storedJob(browser, holidayJob);
    assert.equal(job.status, 'idle');
    assert.equal(job.fileCount, 6);
    assert.equal(job.syncedCount, 6);
    assert.equal(typeof job.lastSync, 'string');
    for (const line of job.log) assert.match(line, TIME_STAMPED);
    assert.deepEqual(
      logMessages(job.log),
      expectedRunLog({
        path: holidayDir,
        files: holidayScan,
        folderIds: contents.folderIds,
        foldersExisted: false,
      }),
    );

    await assertCardShowsLog(holidayJob, job.log);
    const ended = {
      badge: 'idle',
      syncNowText: 'Sync Now',
      files: '6 / 6 uploaded',
      lastSync: job.lastSync,
    };
    assert.deepEqual(await waitForCardToShow(browser, holidayJob, ended), ended);
  });

  test('a second run finds the folders of the first and uploads every image again', async () => {
    const folderIds = (await albumContents(albumId)).folderIds;
    assert.equal((await runAndWait(holidayJob)).status, 'idle');
    const contents = await albumContents(albumId);
    assert.deepEqual(contents.folderIds, folderIds, 'no folder is made twice');
    const doubled = Object.fromEntries(
      Object.entries(titlesByFolder(holidayScan)).map(([dir, titles]) => [
        dir,
        [...titles, ...titles].sort(),
      ]),
    );
    assert.deepEqual(contents.root, doubled['']);
    assert.deepEqual(contents.folders, { a: doubled.a, b: doubled.b, 'x/y': doubled['x/y'] });
    const job = await storedJob(browser, holidayJob);
    assert.deepEqual(
      logMessages(job.log),
      expectedRunLog({ path: holidayDir, files: holidayScan, folderIds, foldersExisted: true }),
    );
  });

  test('a new job left to skip unchanged files doubles nothing on its second run', async () => {
    const dir = writeTree('kept once', { 'kept-1.png': png(41), 'kept-2.png': png(42) });
    const jobId = await addJobThroughView(dir, 'Kept once', { skipUnchanged: true });
    assert.equal((await storedJob(browser, jobId)).skipUnchanged, true);
    for (let run = 0; run < 2; run += 1) {
      assert.equal((await runAndWait(jobId)).status, 'idle');
    }
    const kept = (await albumContents(albumId)).root.filter((title) => title.startsWith('kept-'));
    assert.deepEqual(kept, ['kept-1', 'kept-2']);
    assert.deepEqual(logMessages((await storedJob(browser, jobId)).log).slice(-3), [
      'Found 2 image files (jpg, png, gif, webp, ico)',
      'Skipped 2 unchanged files',
      'Sync complete: 0 uploaded, 0 failed',
    ]);
    // The later views show the jobs of the other tests only.
    await inJobCard(browser, jobId, 'sync-remove').click();
    await jobCard(browser, jobId).waitForExist({ reverse: true, timeout: 5000 });
  });

  test('a reload during a run loses nothing; the job shows "interrupted" and runs again', async () => {
    const files = { 'cover.png': png(0) };
    for (let i = 1; i <= 19; i += 1) files[`root-${i}.png`] = png(i);
    for (const dir of ['autumn 2019', 'beach 2020', 'city 2021/summer', 'dunes 2022'])
      for (let i = 1; i <= 60; i += 1)
        files[`${dir}/${dir.replace(/[ /]/g, '-')}-${i}.png`] = png(i);
    cameraDir = writeTree('camera roll', files);
    cameraJob = await addJobThroughView(cameraDir, 'Camera roll');
    const total = Object.keys(files).length;

    await serviceControl('/__misbehave', { mode: 'slow', delayMs: 250, paths: ['/api/upload'] });
    const seqBeforeRun = await lastSeq();
    await startRun(browser, cameraJob);
    await expandJob(browser, cameraJob);
    let shown;
    await browser.waitUntil(
      async () => {
        shown = await cardState(browser, cameraJob);
        return Number(/^(\d+) uploaded/.exec(shown.progress ?? '')?.[1] ?? 0) >= 3;
      },
      { timeout: 20000, timeoutMsg: 'the slowed run did not get three files up' },
    );
    assert.equal(shown.status, 'syncing');
    assert.equal(shown.badge, 'syncing');
    assert.equal(shown.syncNowText, 'Syncing...');
    assert.equal(shown.syncNowDisabled, true, 'a running job cannot be started twice');
    assert.notEqual(shown.progress, null, 'a running job has a progress bar');
    const runTitle = new RegExp(`^Syncing \\d+/${total}\\b.*Tavrin Desktop$`);
    assert.match(await browser.getTitle(), runTitle);
    assert.match(
      env.xdotool('getwindowname', env.findWindow('Tavrin Desktop$')),
      runTitle,
      "the run's numbers are in the window's own title",
    );
    const midRun = await screenshotAtSizes(env, browser, 'sync-mid-run');
    assert.equal(midRun.length, 2);

    const beforeReload = await cardState(browser, cameraJob);
    const seen = beforeReload.logLines.map((line) => line.text);
    const uploadedBeforeReload = Number(/^(\d+) uploaded/.exec(beforeReload.progress)?.[1]);
    await browser.refresh();
    await jobCard(browser, cameraJob).waitForExist({ timeout: 10000 });

    const stored = await storedJob(browser, cameraJob);
    assert.equal(stored.status, 'syncing', 'the stored status is kept as the run left it');
    // The box follows the run, so the lines shown are its newest ones.
    const shownFrom = stored.log.indexOf(seen[0]);
    assert.ok(shownFrom >= 0, 'the first line shown is stored');
    assert.deepEqual(
      stored.log.slice(shownFrom, shownFrom + seen.length),
      seen,
      'no line shown before is lost',
    );
    assert.ok(stored.log.length >= beforeReload.logLength, 'the stored log is as long as shown');
    assert.equal(stored.fileCount, total);
    const after = await cardState(browser, cameraJob);
    assert.equal(after.status, 'interrupted');
    assert.equal(after.badge, 'interrupted');
    assert.equal(after.syncNowText, 'Sync Now');
    assert.equal(after.syncNowDisabled, false);
    assert.equal(after.progress, null, 'nothing runs any more');
    const others = await storedJob(browser, holidayJob);
    assert.equal(others.status, 'idle', 'the other job is untouched');

    await serviceControl('/__misbehave', { mode: 'normal' });
    assert.equal((await runAndWait(cameraJob, 120000)).status, 'idle');
    assert.equal(await browser.getTitle(), 'Tavrin Desktop', 'the title is back after the run');
    await browser.waitUntil(
      async () =>
        env.xdotool('getwindowname', env.findWindow('Tavrin Desktop$')) === 'Tavrin Desktop',
      { timeout: 5000, timeoutMsg: "the window's title kept the run's numbers" },
    );
    const job = await storedJob(browser, cameraJob);
    assert.equal(job.syncedCount, total);
    assert.match(job.log.at(-1), new RegExp(`\\] Sync complete: ${total} uploaded, 0 failed$`));
    // The reload stopped the first run: besides the second run's uploads, only the files that
    // were on their way when it came reached the service.
    const sent = (await uploadsSince(seqBeforeRun)).length;
    assert.ok(
      sent <= uploadedBeforeReload + 3 + total,
      `${sent} uploads for ${uploadedBeforeReload} before the reload and ${total} after it`,
    );
    const contents = await albumContents(albumId);
    const expected = titlesByFolder(await scan(cameraDir));
    for (const [dir, titles] of Object.entries(expected)) {
      const present = new Set(dir ? contents.folders[dir] : contents.root);
      const missing = titles.filter((title) => !present.has(title));
      assert.deepEqual(missing, [], `every image of "${dir || '(root)'}" is in its folder`);
    }
  });

  test('a job whose folder has gone ends in error and says why', async () => {
    const goneDir = writeTree('soon gone', { 'only.png': png(9) });
    goneJob = await addJobThroughView(
      goneDir,
      'A folder with a rather long display name that was deleted before its first run',
    );
    rmSync(goneDir, { recursive: true });
    assert.equal((await runAndWait(goneJob)).status, 'error');
    const job = await storedJob(browser, goneJob);
    const messages = logMessages(job.log);
    assert.match(messages.at(-2), /^Scan error: \S/);
    assert.equal(messages.at(-1), 'Make sure the folder path is correct and readable.');
    assert.match(job.error, /^Scan failed: \S/);
    await expandJob(browser, goneJob);
    const card = await cardState(browser, goneJob);
    assert.equal(card.badge, 'error');
    const colorOf = (text) => card.logLines.find((line) => line.text.includes(text)).color;
    assert.equal(isRed(colorOf('] Scan error: ')), true, 'an error line is red');
    assert.equal(isRed(colorOf('] Starting sync for folder: ')), false);
  });

  test('the stored log keeps the newest lines and the card says how many were dropped', async () => {
    await browser.refresh();
    await jobCard(browser, cameraJob).waitForExist({ timeout: 10000 });
    const job = await storedJob(browser, cameraJob);
    const messages = logMessages(job.log);
    assert.ok(job.logDropped > 0, 'the run wrote more lines than are kept');
    assert.equal(messages.at(-1).startsWith('Sync complete: '), true);
    await assertCardShowsLog(cameraJob, job.log);
    const card = await cardState(browser, cameraJob);
    assert.match(card.logDropped, new RegExp(`\\b${job.logDropped}\\b`));
  });

  test('the view with several jobs and a long log, as seen in the window', async () => {
    assert.deepEqual(await shownJobIds(browser), [holidayJob, cameraJob, goneJob]);
    const states = await Promise.all(
      [holidayJob, cameraJob, goneJob].map((id) => cardState(browser, id)),
    );
    assert.deepEqual(
      states.map((state) => [state.badge, state.expanded]),
      [
        ['idle', false],
        ['idle', true],
        ['error', false],
      ],
    );
    const logBox = await browser.execute(() => {
      const box = document.querySelector('[data-testid="sync-log"]');
      return { height: box.clientHeight, scrolls: box.scrollHeight > box.clientHeight };
    });
    assert.ok(logBox.height <= 192, `the log box is at most 192 px high (${logBox.height})`);
    assert.equal(logBox.scrolls, true, 'the long log scrolls inside its box');
    const top = await screenshotAtSizes(env, browser, 'sync-jobs');
    const bottom = await screenshotAtSizes(env, browser, 'sync-jobs-end', {
      scrollTo: '[data-testid="sync-job"]:last-child',
    });
    assert.equal(top.length + bottom.length, 4);
  });

  test('a full storage does not stop a run; the card says the log was not saved', async () => {
    // The folder of the job that failed comes back, with more images than its last log had lines.
    const files = {};
    for (let i = 1; i <= 20; i += 1) files[`back-${i}.png`] = png(i);
    writeTree('soon gone', files);
    // Fills local storage to within a few characters of its quota.
    const fillers = await browser.execute(() => {
      let count = 0;
      for (const size of [64 * 1024, 1024, 16, 1]) {
        const chunk = 'x'.repeat(size);
        try {
          while (count < 2000) {
            localStorage.setItem(`e2e-filler-${count}`, chunk);
            count += 1;
          }
        } catch {
          continue;
        }
        return { count, full: false };
      }
      return { count, full: true };
    });
    assert.equal(fillers.full, true, 'the storage has a quota');
    try {
      assert.equal((await runAndWaitInView(goneJob)).status, 'idle');
      await expandJob(browser, goneJob);
      const card = await cardState(browser, goneJob);
      assert.equal(card.badge, 'idle');
      assert.equal(card.files, '20 / 20 uploaded', 'the run went on to its end');
      assert.equal(card.saveWarning, 'The log could not be saved: storage refused the write.');
      const shots = await screenshotAtSizes(env, browser, 'sync-save-warning', {
        scrollTo: '[data-testid="sync-save-warning"]',
      });
      assert.equal(shots.length, 2);
    } finally {
      await browser.execute((count) => {
        for (let i = 0; i < count; i += 1) localStorage.removeItem(`e2e-filler-${i}`);
      }, fillers.count);
    }
    assert.equal((await runAndWaitInView(holidayJob)).status, 'idle');
    assert.equal((await cardState(browser, goneJob)).saveWarning, null, 'the next write lands');
    const job = await storedJob(browser, goneJob);
    assert.deepEqual([job.status, job.syncedCount], ['idle', 20]);
    assert.match(job.log.at(-1), /\] Sync complete: 20 uploaded, 0 failed$/);
  });
});
