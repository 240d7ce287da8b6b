// Folder sync runs in the real page in the real web view against the stand-in, each against a
// shell loop of curl uploads of the same files to the same stand-in, one at a time:
//   - 1,000 and 10,000 small images (a few KB, 20 sub-directories): time per run, the 10,000/1,000
//     ratio, the 10,000 run against curl, and the web process's memory before, during and after;
//   - 50 photos of 8 MiB: the run against curl, and a host run of the same files alone;
//   - job options: a re-run of an unchanged 10,000-file job with "Skip unchanged files" against
//     `find -printf` of the same tree (and its upload count, which must be 0), and a 1,000-file
//     run with 4 parallel uploads against `curl --parallel --parallel-max 4` of the same files
//     (nine turns each, on nine copies of the tree; the fastest of each and the medians).
// Needs the test build (build-e2e, see docs/testing.md). Loopback only; every wait is bounded.
//   node bench/sync.mjs [--small-only | --photos-only | --1000-only | --options-only |
//                        --parallel-only]
import { execFileSync } from 'node:child_process';
import { randomBytes } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { performance } from 'node:perf_hooks';
import { startEnvironment } from '../e2e/lib/app.mjs';
import { appBinary, standInPort } from '../e2e/lib/config.mjs';
import { byTestId } from '../e2e/lib/page.mjs';
import {
  SYNC_JOBS_KEY,
  chooseFolder,
  createAlbum,
  jobCard,
  startRun,
  storedJob,
  waitForRunEnd,
} from '../e2e/lib/sync.mjs';
import { cpuByProcess, processesOf } from './lib/process-cpu.mjs';
import { curlLoop, premiumSession, startStandIn } from './lib/upload-bench.mjs';

const SUBDIRS = 20;
// The parallel runs and their curl passes take turns this often, each run on a tree and album of
// its own, so that a passing stall of the machine shows as one slow pass rather than the figure.
const PARALLEL_PASSES = 9;
const parallelJobId = (pass) => `10000000001${pass}`;
// The jobs of the page's unmeasured warm-up runs, one per run: see where they are made.
const warmUpJobId = (run) => `10000000002${run}`;
const MAX_WARM_UP_RUNS = 4;
const PHOTO_COUNT = 50;
const PHOTO_SIZE = 8 * 1024 * 1024;
const which = process.argv[2] ?? '';
const optionsOnly = which === '--options-only';
const parallelOnly = which === '--parallel-only';
const runSmall = which !== '--photos-only' && !optionsOnly && !parallelOnly;
const runTenThousand = runSmall && which !== '--1000-only';
const runPhotos =
  which !== '--small-only' && which !== '--1000-only' && !optionsOnly && !parallelOnly;
const runIncremental = which === '' || optionsOnly;
const runParallel = runIncremental || parallelOnly;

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

// One run of a job through its card's "Sync Now", with the web process's memory around it and
// the processor time each process of the program and the stand-in spent on it.
async function pageRun(browser, jobId, count, timeoutMs) {
  const { result, byName } = await withCpu(() => pageRunAlone(browser, jobId, count, timeoutMs));
  return { ...result, cpu: byName };
}

// Processor time of the host and of the web view per 1,000 files of a run. The kernel counts it
// in ticks of 10 ms, so a run of 1,000 small files gives it to a few ticks.
function cpuPerThousand(cpu, files) {
  const per = (name) => (((cpu[name] ?? 0) * 1000) / files).toFixed(0);
  return `host ${per('tavrin-desktop')} ms, web view ${per('WebKitWebProces')} ms, stand-in ${per('stand-in')} ms`;
}

async function pageRunAlone(browser, jobId, count, timeoutMs) {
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

// A host run alone, without the store, log or view: the whole list to `start_sync_uploads`, then
// `next_sync_uploads` until done; total ms.
async function timeHostRunAlone(browser, { token, albumId, paths, parallel, root }) {
  const outcome = await browser.executeAsync(
    (sessionToken, album, all, atOnce, folder, done) => {
      const bridge = window.__TAVRIN_BRIDGE__;
      const runId = `bench-run-${Math.random()}`;
      const start = performance.now();
      (async () => {
        // With a folder, the run writes each file's record as a sync run does.
        const job = folder
          ? await bridge.invoke('link_sync_job', {
              localPath: folder,
              albumId: album,
              folderName: 'x',
            })
          : null;
        await bridge.invoke('start_sync_uploads', {
          runId,
          token: sessionToken,
          parallel: atOnce,
          jobId: job?.id ?? null,
          files: all.map((path) => ({
            path,
            filename: path.split('/').pop(),
            albumId: album,
            modifiedAt: '0',
            size: 0,
          })),
        });
        let ended = 0;
        for (;;) {
          const news = await bridge.invoke('next_sync_uploads', { runId });
          for (const end of news.ended) {
            if (end.outcome !== 'uploaded') throw new Error(JSON.stringify(end));
          }
          ended += news.ended.length;
          if (news.done) return ended;
        }
      })().then(
        (ended) => done({ ms: performance.now() - start, ended }),
        (failure) => done({ failure: String(failure) }),
      );
    },
    token,
    albumId,
    paths,
    parallel,
    root ?? null,
  );
  if (outcome.failure) throw new Error(`host run alone failed: ${outcome.failure}`);
  if (outcome.ended !== paths.length) throw new Error(`host run alone ended ${outcome.ended}`);
  return outcome.ms;
}

// Clicks the job's "Sync Now" and answers, in ms of the page's clock, when the store wrote the
// job's end ("idle" or "error") to local storage: the run's own time, without the view's calm
// redrawing. With `phases`, also when its milestones came; that looks at every line the run
// writes to the console, work that curl does not do, so timed runs go without it.
function timedRunInPage(browser, jobId, { phases: withPhases = false } = {}) {
  return browser.executeAsync(
    (id, key, watchLines, done) => {
      const original = Storage.prototype.setItem;
      const originalLog = console.log;
      const start = performance.now();
      // When the run's milestones came, from the lines it writes to the console.
      const phases = {};
      if (watchLines) {
        const marks = [
          ['scanned', '[Sync] Scan returned'],
          ['foldersReady', '[Sync] Uploading'],
          ['lastFile', '[Sync] Uploaded'],
        ];
        console.log = function log(line, ...rest) {
          if (typeof line === 'string') {
            for (const [name, prefix] of marks) {
              if (!line.startsWith(prefix)) continue;
              if (name === 'lastFile' || phases[name] === undefined) {
                phases[name] = performance.now() - start;
              }
            }
          }
          return originalLog.call(this, line, ...rest);
        };
      }
      // Only this job runs, so its run is over at the first write with no job syncing. Parsing
      // every write of the stored jobs would add the bench's own work to the run.
      let seenSyncing = false;
      Storage.prototype.setItem = function setItem(name, value) {
        original.call(this, name, value);
        if (name !== key) return;
        if (value.includes('"status":"syncing"')) seenSyncing = true;
        else if (seenSyncing) {
          const status = JSON.parse(value).find((job) => job.id === id)?.status;
          Storage.prototype.setItem = original;
          console.log = originalLog;
          done({ ms: performance.now() - start, status, phases });
        }
      };
      document
        .querySelector(`[data-testid="sync-job"][data-job-id="${id}"] [data-testid="sync-now"]`)
        .click();
    },
    jobId,
    SYNC_JOBS_KEY,
    withPhases,
  );
}

const requestLog = (url) => fetch(`${url}/__log`).then((response) => response.json());
const lastSeq = async (url) => (await requestLog(url)).at(-1)?.seq ?? 0;
// Uploads the stand-in received after the request numbered `seq`.
const uploadsSince = async (url, seq) =>
  (await requestLog(url)).filter(
    (entry) => entry.seq > seq && entry.method === 'POST' && entry.path.startsWith('/api/upload'),
  ).length;

// CPU ms that `work` costs the program (by process name) and the stand-in, with its result.
async function withCpu(work) {
  const [program] = processesOf(appBinary);
  const read = () => ({ ...cpuByProcess(program), 'stand-in': cpuByProcess(standIn.pid).node });
  const before = read();
  const result = await work();
  const after = read();
  const spent = Object.entries(after).map(([name, ms]) => [name, ms - (before[name] ?? 0)]);
  const cpu = spent.map(([name, ms]) => `${name} ${ms.toFixed(0)}`).join(', ');
  return { result, cpu, byName: Object.fromEntries(spent) };
}

// `find -printf` of the tree, the fastest of three, in ms.
function findTime(root) {
  let best = Infinity;
  for (let i = 0; i < 3; i += 1) {
    const start = performance.now();
    execFileSync('find', [root, '-printf', '%p %s %T@\n'], { maxBuffer: 64 * 1024 * 1024 });
    best = Math.min(best, performance.now() - start);
  }
  return best;
}

// The same files through one curl with `--parallel --parallel-max <n>`, in ms.
function curlParallel(url, token, albumId, paths, type, parallel) {
  const config = join(scratch, 'curl-parallel.txt');
  const target = `${url}/api/upload/file/json/?reply=json&client=linux`;
  writeFileSync(
    config,
    paths
      .map((path) =>
        [
          `url = "${target}"`,
          `header = "User-Token: ${token}"`,
          `form = "file=@${path};type=${type}"`,
          `form = "albumid=${albumId}"`,
          'output = "/dev/null"',
          'write-out = "%{http_code}\\n"',
        ].join('\n'),
      )
      .join('\nnext\n'),
  );
  const start = performance.now();
  const out = execFileSync(
    'curl',
    ['-sS', '--parallel', '--parallel-max', String(parallel), '-K', config],
    { encoding: 'utf8', maxBuffer: 16 * 1024 * 1024, timeout: 20 * 60 * 1000 },
  );
  const ms = performance.now() - start;
  const ok = out.split('\n').filter((status) => status === '200').length;
  if (ok !== paths.length)
    throw new Error(`curl --parallel: ${ok} of ${paths.length} answered 200`);
  return ms;
}

const standIn = await startStandIn(standInPort);
const env = await startEnvironment({ bus: 'none', withService: false });
try {
  console.log('writing the folder trees...');
  const small1k = runSmall ? writeSmallTree('small-1000', 1000) : undefined;
  const small10k = runTenThousand ? writeSmallTree('small-10000', 10000) : undefined;
  // A folder belongs to one job on the host, so the skip-unchanged job has a tree of its own.
  const skipTree = runIncremental ? writeSmallTree('skip-10000', 10000) : undefined;
  const photos = runPhotos ? writePhotoTree() : undefined;
  const parallelTrees = runParallel
    ? Array.from({ length: PARALLEL_PASSES }, (_, pass) => writeSmallTree(`parallel-${pass}`, 1000))
    : [];
  const warmUpTrees = runParallel
    ? Array.from({ length: MAX_WARM_UP_RUNS }, (_, run) =>
        writeSmallTree(`parallel-warm-up-${run}`, 1000),
      )
    : [];

  const session = await premiumSession(standIn.url);
  const albums = {
    page1k: await createAlbum(session.token, 'bench 1,000 (page)'),
    page10k: await createAlbum(session.token, 'bench 10,000 (page)'),
    pagePhotos: await createAlbum(session.token, 'bench photos (page)'),
    curl: await createAlbum(session.token, 'bench (curl)'),
    hostRunAlone: await createAlbum(session.token, 'bench host run alone'),
    incremental: await createAlbum(session.token, 'bench 10,000 (skip unchanged)'),
  };
  // Each page run and each curl pass it is measured against sends into an album of its own, so
  // that neither side finds a fuller album than the other.
  const warmUpAlbums = [];
  for (const run of warmUpTrees.keys()) {
    warmUpAlbums.push(await createAlbum(session.token, `bench 1,000 (page warm-up ${run})`));
  }
  const parallelAlbums = [];
  const curlParallelAlbums = [];
  for (const pass of parallelTrees.keys()) {
    parallelAlbums.push(await createAlbum(session.token, `bench 1,000 (4 parallel, pass ${pass})`));
    curlParallelAlbums.push(await createAlbum(session.token, `bench 1,000 (curl, pass ${pass})`));
  }
  const jobs = [
    small1k && jobRecord('1000000000001', small1k.root, albums.page1k, '1,000 small'),
    small10k && jobRecord('1000000000002', small10k.root, albums.page10k, '10,000 small'),
    photos && jobRecord('1000000000003', photos.root, albums.pagePhotos, '50 photos'),
    runIncremental && {
      ...jobRecord('1000000000004', skipTree.root, albums.incremental, '10,000 skip unchanged'),
      skipUnchanged: true,
      // Only the re-run is timed; its first run just has to get every file up.
      parallelUploads: 4,
    },
    ...warmUpTrees.map((tree, run) => ({
      ...jobRecord(warmUpJobId(run), tree.root, warmUpAlbums[run], `4 parallel, warm-up ${run}`),
      parallelUploads: 4,
    })),
    ...parallelTrees.map((tree, pass) => ({
      ...jobRecord(parallelJobId(pass), tree.root, parallelAlbums[pass], `4 parallel, ${pass}`),
      parallelUploads: 4,
    })),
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
  // Every tree of the bench lies in its scratch folder, picked as the folder chooser would.
  await chooseFolder(browser, scratch);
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
    console.log(`CPU per 1,000 files, 1,000 small: ${cpuPerThousand(run1k.cpu, 1000)}`);
    console.log(`CPU per 1,000 files, 10,000 small: ${cpuPerThousand(run10k.cpu, 10000)}`);
    console.log(`10,000 / 1,000 page run: ${(run10k.ms / run1k.ms).toFixed(2)}x (goal ≤ 11x)`);
    console.log(`10,000 page run / curl loop: ${(run10k.ms / curl10k).toFixed(2)}x (goal ≤ 1.5x)`);
  }

  if (runPhotos) {
    // As below for the small files: a fresh stand-in is slow to take its first few hundred MiB,
    // which would make whichever side came first look slow. One unmeasured curl pass first.
    await curlLoop(standIn.url, session.token, albums.curl, photos.paths, 'image/jpeg', scratch);
    const run = await pageRun(browser, '1000000000003', PHOTO_COUNT, 10 * 60 * 1000);
    const curl = await curlLoop(
      standIn.url,
      session.token,
      albums.curl,
      photos.paths,
      'image/jpeg',
      scratch,
    );
    const s = (ms) => `${(ms / 1000).toFixed(2)} s`;
    console.log(`\n${PHOTO_COUNT} photos of 8 MiB`);
    console.log(
      `page run: ${s(run.ms)}; curl loop: ${s(curl)}; page/curl ${(run.ms / curl).toFixed(2)}x ` +
        `(goal ≤ 1.3x)`,
    );
    console.log(
      `web RSS before → after (peak): ${mib(run.rssBefore)} → ${mib(run.rssAfter)} (${mib(run.peak)})`,
    );
    console.log(`CPU per 1,000 files: ${cpuPerThousand(run.cpu, PHOTO_COUNT)}`);
    const hostRunAlone = await timeHostRunAlone(browser, {
      token: session.token,
      albumId: albums.hostRunAlone,
      paths: photos.paths,
      parallel: 1,
    });
    console.log(
      `  a host run alone (start_sync_uploads, next_sync_uploads): ${s(hostRunAlone)} ` +
        `(${(hostRunAlone / ((PHOTO_COUNT * PHOTO_SIZE) / 1048576)).toFixed(1)} ms/MiB); ` +
        `rest of the run ${s(run.ms - hostRunAlone)}`,
    );
  }

  if (runIncremental) {
    await startRun(browser, '1000000000004');
    const first = await waitForRunEnd(browser, { timeout: 20 * 60 * 1000, interval: 500 });
    const before = await lastSeq(standIn.url);
    const { result: rerun, byName: rerunCpu } = await withCpu(() =>
      timedRunInPage(browser, '1000000000004'),
    );
    const sent = await uploadsSince(standIn.url, before);
    const job = await storedJob(browser, '1000000000004');
    if (first.status !== 'idle' || rerun.status !== 'idle' || job.syncedCount !== 10000) {
      throw new Error(
        `skip-unchanged runs ended ${first.status}/${rerun.status}: ${job.log.at(-1)}`,
      );
    }
    const find = findTime(skipTree.root);
    // The host's part alone: the two commands a re-run makes before it knows there is nothing to send.
    const hostPart = await browser.executeAsync(
      (root, albumId, done) => {
        const bridge = window.__TAVRIN_BRIDGE__;
        const start = performance.now();
        bridge
          .invoke('link_sync_job', { localPath: root, albumId, folderName: 'x' })
          .then((job) => bridge.invoke('scan_sync_files', { jobId: job.id, only: 'changed' }))
          .then(
            (plan) => done({ ms: performance.now() - start, unchanged: plan.unchanged }),
            (failure) => done({ failure: String(failure) }),
          );
      },
      skipTree.root,
      albums.incremental,
    );
    console.log('\n10,000 unchanged files, "Skip unchanged files" (first run, then a re-run)');
    console.log(`first run: ${(first.ms / 1000).toFixed(1)} s`);
    console.log(
      `re-run: ${rerun.ms.toFixed(0)} ms, ${sent} uploads; find -printf: ${find.toFixed(0)} ms; ` +
        `re-run/find ${(rerun.ms / find).toFixed(2)}x (goal ≤ 3x, 0 uploads)`,
    );
    console.log(
      `  of which link_sync_job + scan_sync_files through the bridge: ${hostPart.ms?.toFixed(0)} ms` +
        ` (${hostPart.unchanged ?? hostPart.failure} unchanged)`,
    );
    console.log(`  re-run CPU per 1,000 files: ${cpuPerThousand(rerunCpu, 10000)}`);
  }

  if (runParallel) {
    // A fresh stand-in spends its first few thousand uploads compiling its own code, so that a
    // pass costs it 760, then 470, then 280 ms of CPU; whichever side came first would pay for it.
    // Unmeasured curl passes warm it up until a pass costs it no more than the one before.
    const warmUp = [];
    for (let pass = 0; pass < 6; pass += 1) {
      const before = cpuByProcess(standIn.pid).node;
      curlParallel(standIn.url, session.token, albums.curl, parallelTrees[0].paths, 'image/png', 4);
      warmUp.push(cpuByProcess(standIn.pid).node - before);
      if (pass >= 2 && warmUp.at(-1) >= (warmUp.at(-2) ?? 0) * 0.9) break;
    }
    // The web view compiles the run's code as it runs: the first runs of a session cost its
    // compiler threads 30 to 45 ms more than later ones. Like the stand-in, the page is warmed up
    // with unmeasured runs until a run costs the web view no less than the one before; the first,
    // cold run is shown for what it is. Each has a job, tree and album of its own, so that it
    // makes its folders as a measured run does: a run into an album that has them already leaves
    // the code that makes them, here and in the stand-in, cold for the first measured run.
    const warmUpRuns = [];
    for (let run = 0; run < MAX_WARM_UP_RUNS; run += 1) {
      const { result, byName } = await withCpu(() =>
        timedRunInPage(browser, warmUpJobId(run), { phases: true }),
      );
      if (result.status !== 'idle') throw new Error(`warm-up run ended ${result.status}`);
      const web = byName.WebKitWebProces ?? 0;
      warmUpRuns.push({ ms: result.ms, web, phases: result.phases });
      if (run >= 1 && web >= (warmUpRuns.at(-2)?.web ?? 0) * 0.9) break;
    }
    const passes = [];
    for (const [pass, tree] of parallelTrees.entries()) {
      const curlPass = await withCpu(async () =>
        curlParallel(
          standIn.url,
          session.token,
          curlParallelAlbums[pass],
          tree.paths,
          'image/png',
          4,
        ),
      );
      const runPass = await withCpu(() => timedRunInPage(browser, parallelJobId(pass)));
      const job = await storedJob(browser, parallelJobId(pass));
      if (runPass.result.status !== 'idle' || job.syncedCount !== 1000) {
        throw new Error(`parallel run ended ${runPass.result.status}: ${job.log.at(-1)}`);
      }
      passes.push({
        run: runPass.result,
        runCpu: runPass.cpu,
        curl: curlPass.result,
        curlCpu: curlPass.cpu,
      });
    }
    const byRun = [...passes].sort((a, b) => a.run.ms - b.run.ms);
    const { run: parallelRun, runCpu: parallelRunCpu } = byRun[0];
    const { curl, curlCpu } = [...passes].sort((a, b) => a.curl - b.curl)[0];
    const medianRun = byRun[Math.floor(byRun.length / 2)].run.ms;
    const medianCurl = passes.map((pass) => pass.curl).sort((a, b) => a - b)[
      Math.floor(passes.length / 2)
    ];
    // Where a file's time goes besides the upload: the bridge calls a run makes for it, on 200
    // of the files, one after another and four at once.
    const perCall = await browser.executeAsync(
      (paths, root, albumId, done) => {
        const bridge = window.__TAVRIN_BRIDGE__;
        const each = async (parallel, call) => {
          let next = 0;
          const start = performance.now();
          const worker = async () => {
            while (next < paths.length) await call(paths[(next += 1) - 1]);
          };
          await Promise.all(Array.from({ length: parallel }, worker));
          return (performance.now() - start) / paths.length;
        };
        (async () => {
          const job = await bridge.invoke('link_sync_job', {
            localPath: root,
            albumId,
            folderName: 'x',
          });
          const read = (path) => bridge.invoke('read_file', { path });
          const record = (path) =>
            bridge.invoke('record_sync_file', {
              jobId: job.id,
              path,
              filename: path.split('/').pop(),
              modifiedAt: '0',
              size: 0,
              status: 'failed',
              error: 'bench',
            });
          return {
            read1: await each(1, read),
            read4: await each(4, read),
            record1: await each(1, record),
            record4: await each(4, record),
            roundTrip: await each(1, () => bridge.invoke('app:name', {})),
          };
        })().then(done, (failure) => done({ failure: String(failure) }));
      },
      parallelTrees[0].paths.slice(0, 200),
      parallelTrees[0].root,
      parallelAlbums[0],
    );
    const hostRun4 = await timeHostRunAlone(browser, {
      token: session.token,
      albumId: albums.hostRunAlone,
      paths: parallelTrees[0].paths,
      parallel: 4,
    });
    console.log('\n1,000 small files, 4 parallel uploads');
    const { result: hostRunRecorded4, cpu: hostRunCpu } = await withCpu(() =>
      timeHostRunAlone(browser, {
        token: session.token,
        // The folder's host job is the first parallel job's, which targets this album.
        albumId: parallelAlbums[0],
        paths: parallelTrees[0].paths,
        parallel: 4,
        root: parallelTrees[0].root,
      }),
    );
    console.log(
      `a host run alone (start_sync_uploads, next_sync_uploads): ${(hostRun4 / 1000).toFixed(2)} s` +
        `; writing records: ${(hostRunRecorded4 / 1000).toFixed(2)} s`,
    );
    const ms = (value) => `${value?.toFixed(2)} ms`;
    console.log(
      `per file: read_file ${ms(perCall.read1)} alone, ${ms(perCall.read4)} four at once; ` +
        `record_sync_file ${ms(perCall.record1)} alone, ${ms(perCall.record4)} four at once; ` +
        `a bare bridge round trip ${ms(perCall.roundTrip)}${perCall.failure ?? ''}`,
    );
    const lastWarmUp = warmUpRuns.at(-1);
    const { scanned, foldersReady, lastFile } = lastWarmUp.phases;
    console.log(
      `page run phases (the last warm-up run): scanned at ${ms(scanned)}, first file ended at ` +
        `${ms(foldersReady)}, last at ${ms(lastFile)}, run over at ${ms(lastWarmUp.ms)}`,
    );
    console.log(
      `CPU ms, fastest page run: ${parallelRunCpu}; host run writing records: ${hostRunCpu}`,
    );
    console.log(`CPU ms during the fastest curl: ${curlCpu}`);
    console.log(
      `passes (curl, then the page run): ${passes
        .map((pass) => `${(pass.curl / 1000).toFixed(2)} / ${(pass.run.ms / 1000).toFixed(2)} s`)
        .join('; ')}`,
    );
    console.log(`stand-in CPU ms per warm-up pass of curl: ${warmUp.join(', ')}`);
    console.log(
      `page warm-up runs (the first one cold), s and web view CPU ms: ${warmUpRuns
        .map((run) => `${(run.ms / 1000).toFixed(2)} s / ${run.web}`)
        .join('; ')}`,
    );
    console.log(
      `fastest of ${passes.length}: page run ${(parallelRun.ms / 1000).toFixed(2)} s; ` +
        `curl --parallel-max 4: ${(curl / 1000).toFixed(2)} s; speed page/curl ` +
        `${(curl / parallelRun.ms).toFixed(2)}x (goal ≥ 0.9x); medians ` +
        `${(medianCurl / medianRun).toFixed(2)}x`,
    );
    // Each run against the curl pass just before it, so that a change of the machine's load
    // between passes moves both sides of a ratio alike.
    const paired = passes.map((pass) => pass.curl / pass.run.ms).sort((a, b) => a - b);
    console.log(
      `speed page/curl pass by pass: ${paired.map((ratio) => ratio.toFixed(2)).join(', ')}; ` +
        `median ${paired[Math.floor(paired.length / 2)].toFixed(2)}x`,
    );
  }
} finally {
  await env.stop();
  standIn.stop();
  rmSync(scratch, { recursive: true, force: true });
}
