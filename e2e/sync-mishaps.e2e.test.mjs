// Folder sync when things go wrong around it: a double click on "Sync Now" starts a run and does
// not stop it, a service that answers with an HTML error page leaves a log of one-line entries
// that never overlap, with the run's failures shown as such, and a service that fails now and then
// still ends up holding exactly the tree, each file once.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { solidPng } from '../tools/stand-in/png.mjs';
import { startEnvironment } from './lib/app.mjs';
import {
  WINDOW_SIZES,
  byTestId,
  resizeWindow,
  screenshotAtSizes,
  serviceControl,
  storeServiceSession,
} from './lib/page.mjs';
import { centreOf } from './lib/pointer.mjs';
import {
  cardState,
  createAlbum,
  expandJob,
  jobCardSelector,
  logMessages,
  startRun,
  storeJob,
  storedJob,
  waitForRunEnd,
} from './lib/sync.mjs';

let env;
let browser;
let scratch;
let albumId;

before(async () => {
  scratch = mkdtempSync(join(tmpdir(), 'tavrin-e2e-sync-mishaps-'));
  // A bus of the test's own, where a monitor sees the notification at a run's end, with an
  // unlocked keyring on it, so that keeping the session's token asks nothing on the screen.
  env = await startEnvironment({ bus: 'private', keyring: true, retryWaitScale: 0.001 });
  browser = await env.newSession();
  const session = await storeServiceSession(browser, 'demo', 'demo123');
  albumId = await createAlbum(session.token, 'Mishaps');
  await browser.url('tavrin://localhost/sync');
  await byTestId(browser, 'sync-add-toggle').waitForDisplayed({ timeout: 5000 });
});

after(async () => {
  await serviceControl('/__misbehave', { mode: 'normal' }).catch(() => undefined);
  await env?.stop();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// A folder of `count` small images, half of them in the sub-folder "sub".
function writeImages(name, count) {
  const root = join(scratch, name);
  for (let i = 0; i < count; i += 1) {
    const path = join(root, i % 2 ? 'sub' : '', `${name}-${i}.png`);
    mkdirSync(dirname(path), { recursive: true });
    writeFileSync(path, solidPng(4, 4, [i % 256, 60, 120]));
  }
  return root;
}

// Runs the job while the service misbehaves by `rule`, and waits for the run to end "idle", on
// the card and in storage.
async function runWhileMisbehaving(jobId, rule, timeout) {
  await serviceControl('/__misbehave', rule);
  let outcome;
  try {
    await startRun(browser, jobId);
    outcome = await waitForRunEnd(browser, { timeout });
  } finally {
    await serviceControl('/__misbehave', { mode: 'normal' });
  }
  assert.equal(outcome.status, 'idle');
  await browser.waitUntil(async () => (await storedJob(browser, jobId))?.status === 'idle', {
    timeout: 5000,
    timeoutMsg: 'the stored job still reads "syncing"',
  });
}

// The boxes of the log entries drawn in a card, and how many of them hold more than they show.
function logEntryBoxes(jobId) {
  return browser.execute((selector) => {
    const lines = [...document.querySelectorAll(`${selector} [data-testid="sync-log-line"]`)];
    return lines.map((line) => {
      const box = line.getBoundingClientRect();
      return {
        text: line.innerText,
        top: box.top,
        bottom: box.bottom,
        left: box.left,
        right: box.right,
        clipped: line.scrollHeight > line.clientHeight + 1,
      };
    });
  }, jobCardSelector(jobId));
}

function overlapping(boxes) {
  const pairs = [];
  for (let i = 0; i < boxes.length; i += 1) {
    for (let j = i + 1; j < boxes.length; j += 1) {
      const [a, b] = [boxes[i], boxes[j]];
      const across = Math.min(a.right, b.right) - Math.max(a.left, b.left);
      const down = Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top);
      if (across > 0.5 && down > 0.5) pairs.push([a.text, b.text]);
    }
  }
  return pairs;
}

// Scrolls the card's log box from top to end, a box's height at a time, checking what is drawn.
async function assertLogEntriesApart(jobId, size) {
  await resizeWindow(browser, size);
  const steps = await browser.execute((selector) => {
    const box = document.querySelector(`${selector} [data-testid="sync-log"]`);
    box.scrollTop = 0;
    return Math.ceil(box.scrollHeight / box.clientHeight);
  }, jobCardSelector(jobId));
  for (let step = 0; step < steps; step += 1) {
    await browser.execute(
      (selector, at) => {
        const box = document.querySelector(`${selector} [data-testid="sync-log"]`);
        box.scrollTop = at * box.clientHeight;
        box.dispatchEvent(new Event('scroll'));
      },
      jobCardSelector(jobId),
      step,
    );
    await browser.executeAsync((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    const boxes = await logEntryBoxes(jobId);
    assert.ok(boxes.length > 0, 'log entries are drawn');
    const where = `at ${size.width} x ${size.height}, scrolled ${step}`;
    assert.deepEqual(overlapping(boxes), [], `no two log entries overlap ${where}`);
    assert.deepEqual(
      boxes.filter((box) => box.clipped).map((box) => box.text),
      [],
      `no entry holds more lines than it shows ${where}`,
    );
  }
}

describe('folder sync mishaps', () => {
  test('a double click on "Sync Now" starts the run and does not stop it', async (t) => {
    const count = 12;
    const jobId = '1800000000101';
    await storeJob(browser, {
      id: jobId,
      localPath: writeImages('double', count),
      albumId,
      folderName: 'Double click',
    });
    // Slow enough that the run is still going when the second click comes.
    await serviceControl('/__misbehave', { mode: 'slow', delayMs: 150, paths: ['/api/upload'] });
    try {
      const point = await centreOf(browser, `${jobCardSelector(jobId)} [data-testid="sync-now"]`);
      assert.notEqual(point, null, '"Sync Now" is shown');
      env.xdotool('mousemove', '--window', env.appWindow(), String(point.x), String(point.y));
      env.xdotool('click', '--repeat', '2', '--delay', '120', '1');
      await browser.waitUntil(async () => (await storedJob(browser, jobId))?.status === 'syncing', {
        timeout: 5000,
        timeoutMsg: 'the double click started no run',
      });
      const underPointer = await browser.execute(
        ({ x, y }) => document.elementFromPoint(x, y)?.dataset?.testid ?? null,
        point,
      );
      t.diagnostic(`under the pointer once the run started: ${underPointer}`);
      await browser.waitUntil(async () => (await storedJob(browser, jobId))?.status !== 'syncing', {
        timeout: 60000,
        timeoutMsg: 'the run did not end',
      });
    } finally {
      await serviceControl('/__misbehave', { mode: 'normal' });
    }
    const job = await storedJob(browser, jobId);
    const messages = logMessages(job.log);
    assert.equal(
      messages.filter((message) => message.startsWith('Sync stopped')).length,
      0,
      'the run was not stopped',
    );
    assert.equal(messages.at(-1), `Sync complete: ${count} uploaded, 0 failed`);
    assert.equal(
      messages.filter((message) => message.startsWith('Starting sync')).length,
      1,
      'one run',
    );
    assert.deepEqual([job.status, job.syncedCount], ['idle', count]);
  });

  test('an HTML error page leaves one-line log entries that never overlap', async () => {
    const count = 6;
    const jobId = '1800000000102';
    await storeJob(browser, {
      id: jobId,
      localPath: writeImages('gateway', count),
      albumId,
      folderName: 'Behind a broken gateway',
    });
    // A 502 page on every call: each goes again by the rule (waits shortened a thousandfold),
    // then fails, and every retry leaves its own line too.
    await runWhileMisbehaving(
      jobId,
      { mode: 'html502', paths: ['/api/upload', '/api/album'] },
      60000,
    );
    const job = await storedJob(browser, jobId);
    assert.deepEqual(
      job.log.filter((line) => /[\r\n]/.test(line)),
      [],
      'every stored entry is one line',
    );
    const messages = logMessages(job.log);
    assert.ok(
      messages.includes(
        'Warning: Failed to create folder "sub": Server error (502): 502 Bad Gateway',
      ),
      messages.join('\n'),
    );
    const failures = messages.filter((message) => message.startsWith('Error uploading '));
    assert.equal(failures.length, count);
    for (const failure of failures) {
      assert.match(
        failure,
        /^Error uploading gateway-\d+\.png: Server error \(502\): 502 Bad Gateway$/,
      );
    }
    // Every upload goes the rule's five times: four waits told, each on a line of its own.
    const retries = messages.filter((message) => message.startsWith('Retrying '));
    assert.equal(retries.length, count * 4, messages.join('\n'));
    for (const retry of retries) {
      assert.match(retry, /^Retrying gateway-\d+\.png in \d+ s \(HTTP 502\)$/);
    }
    assert.equal(messages.at(-1), `Sync complete: 0 uploaded, ${count} failed`);

    await expandJob(browser, jobId);
    const card = await cardState(browser, jobId);
    assert.equal(card.badge, 'idle');
    const shown = await browser.execute((selector) => {
      const find = (id) => document.querySelector(`${selector} [data-testid="${id}"]`);
      return {
        badgeClass: find('sync-badge').className,
        failedCount: find('sync-failed-count')?.innerText ?? null,
      };
    }, jobCardSelector(jobId));
    assert.match(shown.badgeClass, /\btone-warning\b/, 'the badge is in the warning colour');
    assert.equal(shown.failedCount, `${count} failed`);

    const told = new RegExp(
      `member=Notify\\n(?:.*\\n)*?\\s*string "Folder sync finished with ${count} failed"\\n` +
        `\\s*string "Behind a broken gateway: 0 uploaded, ${count} failed"\\n`,
    );
    await browser.waitUntil(() => told.test(env.notificationCalls()), {
      timeout: 5000,
      timeoutMsg: 'the notification did not say the run had failures',
    });

    for (const size of WINDOW_SIZES) await assertLogEntriesApart(jobId, size);
    const shots = await screenshotAtSizes(env, browser, 'sync-html-error-log', {
      scrollTo: `${jobCardSelector(jobId)} [data-testid="sync-log"]`,
    });
    assert.equal(shots.length, 2);
  });

  test('with the service failing now and then, the album ends holding exactly the tree', async (t) => {
    const count = 10;
    const jobId = '1800000000103';
    const root = writeImages('flaky', count);
    await storeJob(browser, {
      id: jobId,
      localPath: root,
      albumId,
      folderName: 'Flaky service',
      parallelUploads: 1,
    });
    const from = (await serviceControl('/__log')).at(-1)?.seq ?? 0;
    await runWhileMisbehaving(
      jobId,
      {
        mode: 'mixed',
        kinds: ['http500', 'http503', 'http429', 'drop-after-body'],
        rate: 0.3,
        // With one upload at a time the requests come in the same order every run, and this seed
        // loses the answers of two uploads and fails no call five times in a row.
        seed: 7,
        retryAfter: 1,
        paths: ['/api/upload', '/api/album'],
      },
      120000,
    );
    const messages = logMessages((await storedJob(browser, jobId)).log);
    assert.equal(
      messages.at(-1),
      `Sync complete: ${count} uploaded, 0 failed`,
      messages.join('\n'),
    );

    const requests = (await serviceControl('/__log')).filter((entry) => entry.seq > from);
    const faultedUploads = requests.filter(
      (entry) => entry.fault !== null && entry.path.startsWith('/api/upload'),
    );
    assert.ok(faultedUploads.length > 0, 'the seed faults some uploads');
    const retries = messages.filter((message) => message.startsWith('Retrying '));
    t.diagnostic(retries.join(' | '));
    for (const line of retries) {
      assert.match(
        line,
        /^Retrying flaky-\d+\.png in \d+ s \((HTTP (500|503|429)|the answer was lost)\)$/,
      );
    }
    assert.equal(retries.length, faultedUploads.length, 'one line for each upload sent again');
    // A lost answer may have stored the image: the newest images are looked at before the file
    // goes again, so that it is never stored twice.
    const fileOf = (entry) => entry.parts?.find((part) => part.kind === 'file')?.filename;
    const lost = faultedUploads.filter((entry) => entry.fault === 'drop-after-body');
    assert.ok(lost.length > 0, 'the seed loses some answers');
    for (const entry of lost) {
      const later = requests.filter((other) => other.seq > entry.seq);
      const lookUp = later.findIndex((other) => other.path === '/api/myimages');
      const again = later.findIndex(
        (other) => other.path.startsWith('/api/upload') && fileOf(other) === fileOf(entry),
      );
      assert.ok(
        lookUp >= 0,
        `the newest images were looked at after ${fileOf(entry)}'s answer was lost`,
      );
      if (again >= 0)
        assert.ok(lookUp < again, `the look-up came before ${fileOf(entry)} went again`);
    }

    const state = await serviceControl('/__state');
    const titleOf = new Map(state.images.map((image) => [image.name, image.title]));
    const titles = (album) => album.images.map((name) => titleOf.get(name)).sort();
    const album = state.albums.find((entry) => String(entry.id) === String(albumId));
    const folders = state.albums.filter((entry) => String(entry.parent_id) === String(albumId));
    const expected = (inSub) =>
      Array.from({ length: count }, (_, i) => i)
        .filter((i) => Boolean(i % 2) === inSub)
        .map((i) => `flaky-${i}`)
        .sort();
    const flakyInRoot = titles(album).filter((title) => title.startsWith('flaky-'));
    assert.deepEqual(flakyInRoot, expected(false), 'each top-level image once');
    const subs = folders.filter((folder) => folder.title === 'sub');
    assert.equal(subs.length, 1, 'one folder "sub", however its making went');
    assert.deepEqual(
      titles(subs[0]).filter((title) => title.startsWith('flaky-')),
      expected(true),
      'each image of "sub" once',
    );
  });
});
