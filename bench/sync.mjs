// Folder sync runs in the real page in the real web view against the stand-in, each against a
// shell loop of curl uploads of the same files to the same stand-in, one at a time:
//   - 1,000 and 10,000 small images (a few KB, 20 sub-directories): time per run, the 10,000/1,000
//     ratio, the 10,000 run against curl, and the web process's memory before, during and after;
//   - 50 photos of 8 MiB: the run against curl, and where its time goes (opening each file for
//     the page, fetching its bytes, the upload), with the earlier read_file path beside it.
// Needs the test build (build-e2e, see the README). Loopback only; every wait is bounded.
//   node bench/sync.mjs [--small-only | --photos-only | --1000-only]
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { startEnvironment } from '../e2e/lib/app.mjs';
import { standInPort } from '../e2e/lib/config.mjs';
import { byTestId } from '../e2e/lib/page.mjs';
import {
  SYNC_JOBS_KEY,
  createAlbum,
  jobCard,
  startRun,
  storedJob,
  waitForRunEnd,
} from '../e2e/lib/sync.mjs';
import { curlLoop, premiumSession, startStandIn } from './lib/upload-bench.mjs';

const SUBDIRS = 20;
const PHOTO_COUNT = 50;
const PHOTO_SIZE = 8 * 1024 * 1024;
const which = process.argv[2] ?? '';
const runSmall = which !== '--photos-only';
const runTenThousand = runSmall && which !== '--1000-only';
const runPhotos = which !== '--small-only' && which !== '--1000-only';

const scratch = mkdtempSync(join(tmpdir(), 'tavrin-bench-sync-'));

// `count` images of 2 to 6 KiB spread evenly over 20 sub-directories; gives their paths.
function writeSmallTree(name, count) {
  const root = join(scratch, name);
  const paths = [];
  for (let i = 0; i < count; i += 1) {
    const dir = join(root, `dir-${String(i % SUBDIRS).padStart(2, '0')}`);
    if (i < SUBDIRS) mkdirSync(dir, { recursive: true });
    const path = join(dir, `img-${String(i).padStart(5, '0')}.png`);
    writeFileSync(path, randomBytes(2048 + ((i * 977) % 4096)));
    paths.push(path);
  }
  return { root, paths };
}

function writePhotoTree() {
  const root = join(scratch, 'photos');
  mkdirSync(root);
  const paths = [];
  for (let i = 0; i < PHOTO_COUNT; i += 1) {
    const path = join(root, `photo-${String(i).padStart(2, '0')}.jpg`);
    writeFileSync(path, randomBytes(PHOTO_SIZE));
    paths.push(path);
  }
  return { root, paths };
}

// RSS in KiB of each WebKitWebProcess that this process started, through the driver and the app.
function webProcessRss() {
  const rows = execFileSync('ps', ['-e', '-o', 'pid=,ppid=,rss=,comm='], { encoding: 'utf8' })
    .trim()
    .split('\n')
    .map((line) => {
      const [pid, ppid, rss, ...comm] = line.trim().split(/\s+/);
      return { pid: Number(pid), ppid: Number(ppid), rss: Number(rss), comm: comm.join(' ') };
    });
  const ours = new Set([process.pid]);
  for (let grew = true; grew;) {
    grew = false;
    for (const row of rows) {
      if (!ours.has(row.pid) && ours.has(row.ppid)) {
        ours.add(row.pid);
        grew = true;
      }
    }
  }
  const web = rows.filter((row) => ours.has(row.pid) && row.comm.startsWith('WebKitWebProces'));
  if (web.length === 0) throw new Error('no WebKitWebProcess found under this benchmark');
  return web.reduce((sum, row) => sum + row.rss, 0);
}

const mib = (kib) => `${(kib / 1024).toFixed(1)} MiB`;

function imagesInAlbumTree(state, albumId) {
  const ids = new Set([Number(albumId)]);
  for (const album of state.albums) if (album.parent_id === Number(albumId)) ids.add(album.id);
  return state.albums
    .filter((album) => ids.has(album.id))
    .reduce((sum, album) => sum + album.images.length, 0);
}

async function serviceState(url) {
  return fetch(`${url}/__state`).then((response) => response.json());
}

function jobRecord(id, localPath, albumId, folderName) {
  return {
    id,
    localPath,
    albumId,
    folderName,
    status: 'idle',
    fileCount: 0,
    syncedCount: 0,
    log: [],
  };
}

// One run of a job through its card's "Sync Now", with the web process's memory around it.
async function pageRun(browser, jobId, count, timeoutMs) {
  const rssBefore = webProcessRss();
  let peak = rssBefore;
  const sampler = setInterval(() => {
    try {
      peak = Math.max(peak, webProcessRss());
    } catch {
      // the process list can change under ps; the next sample counts
    }
  }, 500);
  try {
    await startRun(browser, jobId);
    const outcome = await waitForRunEnd(browser, { timeout: timeoutMs, interval: 250 });
    const rssAfter = webProcessRss();
    const job = await storedJob(browser, jobId);
    if (outcome.status !== 'idle' || job.syncedCount !== count || job.fileCount !== count) {
      throw new Error(
        `run ended ${outcome.status} with ${job.syncedCount}/${job.fileCount}: ${job.log.at(-1)}`,
      );
    }
    return { ms: outcome.ms, rssBefore, rssAfter, peak: Math.max(peak, rssAfter) };
  } finally {
    clearInterval(sampler);
  }
}

// The run's two steps per file without the store, the log or the view, file after file, timed in
// the page: getting the bytes, then the multipart XHR upload as the page's uploadImage sends it.
// The bytes come the way the run gets them (`open_file_for_page`, then fetch of its one-time URL
// into a Blob); with `oldRead` each file is also read the earlier way (`read_file`'s number array,
// then made into bytes), timed alone and not sent. The share of JSON.parse in that read is
// measured on the first files' replies and scaled to all.
async function timeStepsAlone(browser, { url, token, albumId, paths, type, perCall, oldRead }) {
  const totals = {};
  for (let at = 0; at < paths.length; at += perCall) {
    const outcome = await browser.executeAsync(
      (target, sessionToken, album, batch, mediaType, withOldRead, measureParse, done) => {
        const bridge = window.__TAVRIN_BRIDGE__;
        const sums = {
          openMs: 0,
          fetchMs: 0,
          uploadMs: 0,
          readMs: 0,
          toBytesMs: 0,
          parseMs: 0,
          parsed: 0,
        };
        const send = (file) =>
          new Promise((resolve, reject) => {
            const form = new FormData();
            form.append('file', file, file.name);
            form.append('albumid', album);
            const xhr = new XMLHttpRequest();
            xhr.open('POST', `${target}/api/upload/file/json/?reply=json&client=linux`);
            xhr.setRequestHeader('User-Token', sessionToken);
            xhr.onload = () =>
              JSON.parse(xhr.responseText).files.code === 200
                ? resolve()
                : reject(new Error(xhr.responseText));
            xhr.onerror = () => reject(new Error('network'));
            xhr.send(form);
          });
        (async () => {
          for (const path of batch) {
            if (withOldRead) {
              const t0 = performance.now();
              const numbers = await bridge.invoke('read_file', { path });
              const t1 = performance.now();
              const bytes = Uint8Array.from(numbers);
              sums.readMs += t1 - t0;
              sums.toBytesMs += performance.now() - t1;
              if (sums.parsed < measureParse) {
                const reply = JSON.stringify(numbers);
                const t = performance.now();
                JSON.parse(reply);
                sums.parseMs += performance.now() - t;
                sums.parsed += 1;
              }
              if (bytes.length === 0) throw new Error(`${path}: no bytes`);
            }
            const t0 = performance.now();
            const opened = await bridge.invoke('open_file_for_page', { path });
            const t1 = performance.now();
            const blob = await (await fetch(opened.url, { cache: 'no-store' })).blob();
            const t2 = performance.now();
            if (blob.size !== opened.size) throw new Error(`${path}: ${blob.size} bytes`);
            await send(new File([blob], path.split('/').pop(), { type: mediaType }));
            sums.openMs += t1 - t0;
            sums.fetchMs += t2 - t1;
            sums.uploadMs += performance.now() - t2;
          }
        })().then(
          () => done(sums),
          (failure) => done({ failure: String(failure) }),
        );
      },
      url,
      token,
      albumId,
      paths.slice(at, at + perCall),
      type,
      oldRead,
      Math.max(0, 5 - (totals.parsed ?? 0)),
    );
    if (outcome.failure) throw new Error(`steps alone failed: ${outcome.failure}`);
    for (const key of Object.keys(outcome)) totals[key] = (totals[key] ?? 0) + outcome[key];
  }
  if (totals.parsed > 0) totals.parseMs = (totals.parseMs / totals.parsed) * paths.length;
  return totals;
}

function describeSteps(label, run, steps, bytes) {
  const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
  const perMib = (ms) => `${(ms / (bytes / 1048576)).toFixed(1)} ms/MiB`;
  const rest = run.ms - steps.openMs - steps.fetchMs - steps.uploadMs;
  const lines = [
    `${label}: the same files read and sent from the page without the store, log or view:`,
    `  open_file_for_page through the bridge: ${s(steps.openMs)} (${perMib(steps.openMs)})`,
    `  fetch of the one-time URL into a Blob: ${s(steps.fetchMs)} (${perMib(steps.fetchMs)})`,
    `  upload (multipart XHR, one at a time): ${s(steps.uploadMs)} (${perMib(steps.uploadMs)})`,
    `  rest of the run (store, log, view, folder calls): ${s(rest)} of ${s(run.ms)}`,
  ];
  if (steps.readMs > 0) {
    lines.push(
      `  for comparison, read_file through the bridge: ${s(steps.readMs)} (${perMib(steps.readMs)})`,
      `    of which JSON.parse of the replies in the page: ~${s(steps.parseMs)}`,
      `    number array → Uint8Array: ${s(steps.toBytesMs)}`,
    );
  }
  return lines.join('\n');
}

const standIn = await startStandIn(standInPort);
const env = await startEnvironment({ withService: false });
try {
  console.log('writing the folder trees...');
  const small1k = runSmall ? writeSmallTree('small-1000', 1000) : undefined;
  const small10k = runTenThousand ? writeSmallTree('small-10000', 10000) : undefined;
  const photos = runPhotos ? writePhotoTree() : undefined;

  const session = await premiumSession(standIn.url);
  const albums = {
    page1k: await createAlbum(session.token, 'bench 1,000 (page)'),
    page10k: await createAlbum(session.token, 'bench 10,000 (page)'),
    pagePhotos: await createAlbum(session.token, 'bench photos (page)'),
    curl: await createAlbum(session.token, 'bench (curl)'),
    stepsAlone: await createAlbum(session.token, 'bench steps alone'),
  };
  const jobs = [
    small1k && jobRecord('1000000000001', small1k.root, albums.page1k, '1,000 small'),
    small10k && jobRecord('1000000000002', small10k.root, albums.page10k, '10,000 small'),
    photos && jobRecord('1000000000003', photos.root, albums.pagePhotos, '50 photos'),
  ].filter(Boolean);

  const browser = await env.newSession();
  await browser.setTimeout({ script: 5 * 60 * 1000 });
  await browser.execute(
    (user, key, list) => {
      localStorage.setItem('user', user);
      localStorage.setItem(key, list);
    },
    JSON.stringify(session),
    SYNC_JOBS_KEY,
    JSON.stringify(jobs),
  );
  await browser.url('tavrin://localhost/sync');
  for (const job of jobs) await jobCard(browser, job.id).waitForExist({ timeout: 10000 });
  await byTestId(browser, 'sync-add-toggle').waitForDisplayed({ timeout: 5000 });
  const rows = [];
  let run1k;
  let curl1k;

  if (runSmall) {
    run1k = await pageRun(browser, '1000000000001', 1000, 5 * 60 * 1000);
    console.log(`1,000 small: page run ${(run1k.ms / 1000).toFixed(1)} s`);
    curl1k = await curlLoop(
      standIn.url,
      session.token,
      albums.curl,
      small1k.paths,
      'image/png',
      scratch,
    );
    console.log(`1,000 small: curl loop ${(curl1k / 1000).toFixed(1)} s`);
    const steps1k = await timeStepsAlone(browser, {
      url: standIn.url,
      token: session.token,
      albumId: albums.stepsAlone,
      paths: small1k.paths,
      type: 'image/png',
      perCall: 100,
      oldRead: false,
    });
    const bytes1k = small1k.paths.reduce((sum, path) => sum + statSync(path).size, 0);
    console.log(describeSteps('1,000 small', run1k, steps1k, bytes1k));
    console.log(
      `1,000 small: web RSS ${mib(run1k.rssBefore)} → ${mib(run1k.rssAfter)} (${mib(run1k.peak)})`,
    );
  }

  if (runTenThousand) {
    const run10k = await pageRun(browser, '1000000000002', 10000, 20 * 60 * 1000);
    const curl10k = await curlLoop(
      standIn.url,
      session.token,
      albums.curl,
      small10k.paths,
      'image/png',
      scratch,
    );
    const state = await serviceState(standIn.url);
    if (imagesInAlbumTree(state, albums.page10k) !== 10000) throw new Error('10,000 not filed');
    rows.push(
      ['run', 'page', 'per file', 'curl loop', 'page/curl', 'web RSS before → after (peak)'],
      ...[
        ['1,000 small', run1k, curl1k, 1000],
        ['10,000 small', run10k, curl10k, 10000],
      ].map(([name, run, curl, count]) => [
        name,
        `${(run.ms / 1000).toFixed(1)} s`,
        `${(run.ms / count).toFixed(2)} ms`,
        `${(curl / 1000).toFixed(1)} s`,
        (run.ms / curl).toFixed(2),
        `${mib(run.rssBefore)} → ${mib(run.rssAfter)} (${mib(run.peak)})`,
      ]),
    );
    console.log(rows.map((row) => row.join(' | ')).join('\n'));
    console.log(`10,000 / 1,000 page run: ${(run10k.ms / run1k.ms).toFixed(2)}x (goal ≤ 11x)`);
    console.log(`10,000 page run / curl loop: ${(run10k.ms / curl10k).toFixed(2)}x (goal ≤ 1.5x)`);
  }

  if (runPhotos) {
    const run = await pageRun(browser, '1000000000003', PHOTO_COUNT, 10 * 60 * 1000);
    const curl = await curlLoop(
      standIn.url,
      session.token,
      albums.curl,
      photos.paths,
      'image/jpeg',
      scratch,
    );
    const steps = await timeStepsAlone(browser, {
      url: standIn.url,
      token: session.token,
      albumId: albums.stepsAlone,
      paths: photos.paths,
      type: 'image/jpeg',
      perCall: 1,
      oldRead: true,
    });
    const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
    console.log(`\n${PHOTO_COUNT} photos of 8 MiB`);
    console.log(
      `page run: ${s(run.ms)}; curl loop: ${s(curl)}; page/curl ${(run.ms / curl).toFixed(2)}x ` +
        `(goal ≤ 1.3x)`,
    );
    console.log(
      `web RSS before → after (peak): ${mib(run.rssBefore)} → ${mib(run.rssAfter)} (${mib(run.peak)})`,
    );
    console.log(describeSteps('50 photos', run, steps, PHOTO_COUNT * PHOTO_SIZE));
  }
} finally {
  await env.stop();
  standIn.stop();
  rmSync(scratch, { recursive: true, force: true });
}
