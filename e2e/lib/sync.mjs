// Driving the folder sync view in the real window, for the sync tests and the sync benchmark.
import { invokeInPage } from './app.mjs';
import { serviceUrl } from './config.mjs';
import { storedJson } from './page.mjs';

export const SYNC_JOBS_KEY = 'tavrin_sync_jobs';

// The host makes sync jobs, and sends files, only within folders the user picked with the folder
// chooser. Tests that put a job into the page's storage pick its folder through the test build's
// stand-in for that pick; sync.e2e.test.mjs goes through the real dialog.
export async function chooseFolder(browser, path) {
  const answer = await invokeInPage(browser, 'automation_choose_folder', { path });
  if (!answer.ok) throw new Error(`the folder ${path} could not be chosen: ${answer.failure}`);
}

export function jobCardSelector(jobId) {
  return `[data-testid="sync-job"][data-job-id="${jobId}"]`;
}

export function jobCard(browser, jobId) {
  return browser.$(jobCardSelector(jobId));
}

export function inJobCard(browser, jobId, testId) {
  return browser.$(`${jobCardSelector(jobId)} [data-testid="${testId}"]`);
}

// Puts a job into the page's stored list, as the add form would (its folder chosen first), and
// shows it.
export async function storeJob(browser, job) {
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

export async function storedJobs(browser) {
  return (await storedJson(browser, SYNC_JOBS_KEY)) ?? [];
}

export async function storedJob(browser, jobId) {
  return (await storedJobs(browser)).find((job) => job.id === jobId);
}

export function shownJobIds(browser) {
  return browser.execute(() =>
    [...document.querySelectorAll('[data-testid="sync-job"]')].map((card) => card.dataset.jobId),
  );
}

// What a card shows, read in one go.
export function cardState(browser, jobId) {
  return browser.execute((selector) => {
    const card = document.querySelector(selector);
    if (card === null) return null;
    const find = (id) => card.querySelector(`[data-testid="${id}"]`);
    const syncNow = find('sync-now');
    return {
      status: card.dataset.status,
      badge: find('sync-badge')?.innerText ?? null,
      syncNowText: syncNow?.innerText ?? null,
      syncNowDisabled: syncNow?.disabled ?? null,
      expanded: find('sync-details') !== null,
      files: find('sync-files')?.innerText ?? null,
      lastSync: find('sync-last-sync')?.innerText ?? null,
      progress: find('sync-progress')?.innerText ?? null,
      saveWarning: find('sync-save-warning')?.innerText ?? null,
      logDropped: find('sync-log-dropped')?.innerText ?? null,
      // Only the lines in and near view are drawn; the box says how many it holds.
      logLines: [...card.querySelectorAll('[data-testid="sync-log-line"]')].map((line) => ({
        text: line.innerText,
        color: getComputedStyle(line).color,
      })),
      logLength: Number(find('sync-log')?.dataset.lines ?? 0),
    };
  }, jobCardSelector(jobId));
}

// Waits until the job's card shows `expected` (fields named as in `cardState`) and gives back
// those fields as last read, to be compared with `expected`. The view redraws at most a few times
// a second, so a card read at once can still show an older state of the job.
export async function waitForCardToShow(browser, jobId, expected, { timeout = 5000 } = {}) {
  const keys = Object.keys(expected);
  let shown = {};
  await browser
    .waitUntil(
      async () => {
        const card = await cardState(browser, jobId);
        shown = Object.fromEntries(keys.map((key) => [key, card?.[key]]));
        return keys.every((key) => shown[key] === expected[key]);
      },
      { timeout, interval: 50 },
    )
    .catch(() => undefined);
  return shown;
}

// Opens a job's details (and its log), unless they are open already.
export async function expandJob(browser, jobId) {
  if (!(await cardState(browser, jobId)).expanded) {
    await inJobCard(browser, jobId, 'sync-job-header').click();
  }
  await inJobCard(browser, jobId, 'sync-details').waitForExist({ timeout: 5000 });
}

// Scrolls a job's log box to its top or its end and waits until `edgeLine`, the first or the
// last line, is drawn there.
export async function scrollLog(browser, jobId, where, edgeLine) {
  await browser.execute(
    (selector, to) => {
      const box = document.querySelector(`${selector} [data-testid="sync-log"]`);
      box.scrollTop = to === 'end' ? box.scrollHeight : 0;
    },
    jobCardSelector(jobId),
    where,
  );
  await browser.waitUntil(
    async () => {
      const lines = (await cardState(browser, jobId)).logLines;
      return (where === 'end' ? lines.at(-1) : lines[0])?.text === edgeLine;
    },
    { timeout: 5000, timeoutMsg: `the log's ${where} was not drawn` },
  );
}

// Clicks a job's "Sync Now" from inside the page and notes, with the page's own clock, each
// status its card shows until the run has ended. A run can end between two polls of the driver,
// so the page watches for itself; `waitForRunEnd` then only reads what it saw. The view draws a
// running sync only a few times a second, so a run that ends at once may never show "syncing":
// the stored status, written at a run's start and end, tells that the run has been and gone. Such
// a card may not have been redrawn since before the run yet: read what the run changed on it with
// `waitForCardToShow`.
export function startRun(browser, jobId) {
  return browser.execute(
    (selector, id, key) => {
      const trail = [];
      const note = () => {
        const status = document.querySelector(selector)?.dataset.status ?? 'gone';
        if (trail.at(-1)?.status !== status) trail.push({ status, at: performance.now() });
      };
      const storedStatus = () => {
        try {
          return JSON.parse(localStorage.getItem(key) ?? '[]').find((job) => job.id === id)?.status;
        } catch {
          return undefined;
        }
      };
      window.__syncRunTrail?.observer.disconnect();
      const observer = new MutationObserver(note);
      observer.observe(document.body, {
        subtree: true,
        childList: true,
        attributes: true,
        attributeFilter: ['data-status'],
      });
      const clickedAt = performance.now();
      document.querySelector(`${selector} [data-testid="sync-now"]`).click();
      window.__syncRunTrail = {
        trail,
        observer,
        clickedAt,
        storedStatus,
        storedAtStart: storedStatus(),
        selector,
      };
      note();
    },
    jobCardSelector(jobId),
    jobId,
    SYNC_JOBS_KEY,
  );
}

function runOutcome(browser) {
  return browser.execute(() => {
    const watch = window.__syncRunTrail;
    if (!watch) return null;
    const { trail, clickedAt } = watch;
    const started = trail.findIndex((entry) => entry.status === 'syncing');
    const ended =
      started < 0 ? -1 : trail.findIndex((e, i) => i > started && e.status !== 'syncing');
    if (ended >= 0) {
      watch.observer.disconnect();
      return { status: trail[ended].status, ms: trail[ended].at - clickedAt };
    }
    const card = document.querySelector(watch.selector);
    const shown = card?.dataset.status;
    const stored = watch.storedStatus();
    const button = card?.querySelector('[data-testid="sync-now"]');
    if (watch.storedAtStart === 'syncing' && stored !== 'syncing' && shown === stored) {
      if (button?.disabled !== false) return null;
      watch.observer.disconnect();
      return { status: shown, ms: trail.at(-1).at - clickedAt };
    }
    return null;
  });
}

// The status the card shows once the run has ended, and the run's time in ms from the click.
export async function waitForRunEnd(browser, { timeout = 30000, interval = 100 } = {}) {
  let outcome = null;
  await browser.waitUntil(async () => (outcome = await runOutcome(browser)) !== null, {
    timeout,
    interval,
    timeoutMsg: 'the run did not end',
  });
  return outcome;
}

// Log lines without their "[<time>] " stamps; throws on a line without one.
export function logMessages(lines) {
  return lines.map((line) => {
    const match = /^\[([^\]]+)\] (.*)$/s.exec(line);
    if (!match) throw new Error(`log line without a time stamp: ${line}`);
    return match[2];
  });
}

export async function createAlbum(token, title) {
  const answer = await fetch(`${serviceUrl}/api/album`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'User-Token': token },
    body: JSON.stringify({ action: 'create_album', title, is_private: false }),
  }).then((res) => res.json());
  if (!answer.success) throw new Error(`album not created: ${JSON.stringify(answer)}`);
  return String(answer.data.album.id);
}
