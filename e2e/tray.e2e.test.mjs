// The tray icon in the real window: it registers with a tray host on a private session bus, its
// menu is read and clicked over D-Bus as a panel does, and the page's own items come after the
// program's. Without a session bus the program runs as before and the page hears why there is no
// icon.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  rmSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { solidPng } from '../tools/stand-in/png.mjs';
import { invokeInPage, startEnvironment } from './lib/app.mjs';
import { appBinary, closeWindowTool } from './lib/config.mjs';
import { byTestId, screenshotAtSizes, storeServiceSession } from './lib/page.mjs';
import { startTrayHost, waitFor } from './lib/processes.mjs';
import { SYNC_JOBS_KEY, chooseFolder, createAlbum, jobCard, storedJob } from './lib/sync.mjs';

// Whether the X window `id` still exists, shown or hidden.
function windowExists(display, id) {
  return (
    spawnSync('xdotool', ['getwindowname', id], { env: { ...process.env, DISPLAY: display } })
      .status === 0
  );
}

const OWN_ITEMS = ['Open Tavrin Desktop', 'Upload from clipboard', 'Sync all jobs now', 'Quit'];

const labels = (menu) => menu.map((entry) => (entry.type === 'separator' ? '---' : entry.label));

describe('with a tray host on the session bus', () => {
  let env;
  let browser;
  let trayHost;
  let scratch;

  before(async () => {
    scratch = mkdtempSync(join(tmpdir(), 'tavrin-e2e-tray-'));
    env = await startEnvironment({ bus: 'private' });
    trayHost = await startTrayHost(env.busAddress);
    browser = await env.newSession();
  });

  after(async () => {
    await env?.stop();
    await trayHost?.stop();
    if (scratch) rmSync(scratch, { recursive: true, force: true });
  });

  const item = () => trayHost.items().at(-1);

  async function waitForMenu(check, what) {
    let read;
    await waitFor(() => check((read = trayHost.menu(item()))), what, 30000);
    return read;
  }

  test("the icon registers, shows the program's icon and title, and its menu holds the program's items", async () => {
    await waitFor(() => trayHost.items().length > 0, 'the tray item to register', 30000);
    const read = trayHost.menu(item());
    assert.equal(read.item.Status, 'Active');
    assert.equal(read.item.Title, 'Tavrin Desktop');
    assert.equal(read.item.IconName, 'tavrin-desktop-tray');
    assert.ok(read.item.IconThemePath.startsWith(env.dataHome), read.item.IconThemePath);
    assert.deepEqual(labels(read.menu), OWN_ITEMS);
    const state = await invokeInPage(browser, 'tray:state');
    assert.equal(state.ok, true);
    assert.equal(state.value.available, true);
    assert.equal(state.value.shown, true, 'the tray host took the item');
  });

  test('"Sync all jobs now", clicked in the tray, runs every job of the page', async () => {
    const session = await storeServiceSession(browser, 'demo', 'demo123');
    const albumId = await createAlbum(session.token, 'Tray target');
    const jobs = [];
    for (const name of ['first', 'second']) {
      const folder = join(scratch, name);
      mkdirSync(folder);
      writeFileSync(join(folder, `${name}.png`), solidPng(8, 8, [name.length * 20, 90, 40]));
      await chooseFolder(browser, folder);
      jobs.push({
        id: `17000000009${jobs.length}`,
        localPath: folder,
        albumId,
        folderName: name,
        status: 'idle',
        fileCount: 0,
        syncedCount: 0,
        log: [],
      });
    }
    await browser.execute(
      (key, list) => localStorage.setItem(key, list),
      SYNC_JOBS_KEY,
      JSON.stringify(jobs),
    );
    await browser.url('tavrin://localhost/sync');
    await jobCard(browser, jobs[1].id).waitForExist({ timeout: 10000 });

    const syncAll = trayHost.menu(item()).menu.find((entry) => entry.label === 'Sync all jobs now');
    trayHost.click(item(), syncAll.id);
    for (const job of jobs) {
      await browser.waitUntil(async () => (await storedJob(browser, job.id))?.lastSync, {
        timeout: 30000,
        timeoutMsg: `the job ${job.folderName} did not run`,
      });
      const stored = await storedJob(browser, job.id);
      assert.equal(stored.status, 'idle', stored.log.join('\n'));
      assert.equal(stored.syncedCount, 1, stored.log.join('\n'));
    }
  });

  test("the page's items come after the program's, and a click on one reaches the page", async () => {
    await browser.execute(() => {
      window.__trayClicks = [];
      window.addEventListener('tavrin-tray-item', (event) =>
        window.__trayClicks.push(event.detail.id),
      );
    });
    const set = await invokeInPage(browser, 'tray:set_menu', {
      items: [
        { id: 'pause', text: 'Pause uploads' },
        { separator: true },
        { id: 'later', text: 'Not yet', enabled: false },
      ],
    });
    assert.deepEqual(set, { ok: true, value: null });
    const read = await waitForMenu((m) => m.menu.length > OWN_ITEMS.length, 'the page items');
    assert.deepEqual(labels(read.menu), [...OWN_ITEMS, '---', 'Pause uploads', '---', 'Not yet']);
    assert.equal(read.menu.at(-1).enabled, false);

    trayHost.click(item(), read.menu.find((entry) => entry.label === 'Pause uploads').id);
    await browser.waitUntil(
      async () => (await browser.execute(() => window.__trayClicks)).length > 0,
      { timeout: 5000, timeoutMsg: 'the click on the page item did not reach the page' },
    );
    assert.deepEqual(await browser.execute(() => window.__trayClicks), ['pause']);
  });

  test("the page's title, tooltip and icon show on the item, and removing takes back only the page's part", async () => {
    for (const [command, args] of [
      ['tray:set_title', { text: '3 new' }],
      ['tray:set_tooltip', { text: 'Uploads paused' }],
      ['tray:set_icon', { icon: 'media-playback-pause' }],
    ]) {
      assert.deepEqual(await invokeInPage(browser, command, args), { ok: true, value: null });
    }
    const changed = await waitForMenu(
      (m) => m.item.IconName === 'media-playback-pause',
      'the page icon',
    );
    assert.equal(changed.item.XAyatanaLabel, '3 new');
    assert.equal(changed.item.Title, 'Uploads paused');

    const refused = await invokeInPage(browser, 'tray:set_icon', { icon: '../../secret' });
    assert.equal(refused.ok, false);
    assert.match(refused.failure, /^invalid args `icon` for command `tray:set_icon`/);

    assert.deepEqual(await invokeInPage(browser, 'tray:remove'), { ok: true, value: null });
    const back = await waitForMenu(
      (m) => m.item.IconName === 'tavrin-desktop-tray' && m.menu.length === OWN_ITEMS.length,
      "the program's own icon and items",
    );
    assert.deepEqual(labels(back.menu), OWN_ITEMS);
    assert.equal(back.item.XAyatanaLabel, '');
    assert.equal(back.item.Title, 'Tavrin Desktop');
  });

  test('with "Keep running in the tray", closing hides the window and "Open" brings it back', async () => {
    await browser.url('tavrin://localhost/sync');
    const keep = await byTestId(browser, 'desktop-keep-in-tray');
    await keep.waitForExist({ timeout: 10000 });
    assert.equal(await keep.isSelected(), false, 'off by default');
    await screenshotAtSizes(env, browser, 'tray-desktop-options');
    await keep.click();
    await byTestId(browser, 'desktop-start-at-login').click();
    const identifier = (await invokeInPage(browser, 'app:identifier')).value;
    const entry = join(env.home, 'config', 'autostart', `${identifier}.desktop`);
    await waitFor(() => existsSync(entry), 'the autostart entry', 5000);
    assert.match(readFileSync(entry, 'utf8'), /^Exec=\S*tavrin-desktop --in-tray$/m);
    const options = await invokeInPage(browser, 'get_desktop_options');
    assert.deepEqual(options.value, { keepInTray: true, startAtLogin: true, trayShown: true });

    const window = env.appWindow();
    execFileSync(closeWindowTool, [window], { env: { ...process.env, DISPLAY: env.display } });
    await waitFor(() => env.appWindow() === undefined, 'the window to hide', 10000);
    assert.ok(windowExists(env.display, window), 'hidden, not gone');
    assert.equal(trayHost.menu(item()).item.Status, 'Active');

    const open = trayHost.menu(item()).menu.find((entry) => entry.label === 'Open Tavrin Desktop');
    trayHost.click(item(), open.id);
    await waitFor(() => env.appWindow() === window, 'the window to come back', 10000);
    assert.equal(await browser.execute(() => location.pathname), '/sync', 'the page went on');
  });

  test('"Quit" in the tray ends the program, even while it keeps running in the tray', async () => {
    const window = env.appWindow();
    assert.notEqual(window, undefined, 'the window is there before');
    const quit = trayHost.menu(item()).menu.find((entry) => entry.label === 'Quit');
    trayHost.click(item(), quit.id);
    await waitFor(() => !windowExists(env.display, window), 'the window to go', 10000);
  });

  test('started by the autostart entry, the program waits hidden in the tray until "Open"', async () => {
    // The options chosen above are kept in the data directory, as the entry's start finds them.
    await env.endSession();
    const wrapper = join(scratch, 'in-tray.sh');
    writeFileSync(wrapper, `#!/bin/sh\nexec '${appBinary}' "$@" --in-tray\n`);
    chmodSync(wrapper, 0o755);
    const registered = trayHost.items().length;
    browser = await env.newSession({ binary: wrapper });
    await waitFor(() => trayHost.items().length > registered, 'the new item to register', 10000);
    assert.equal(env.appWindow(), undefined, 'no window shown at start');
    const open = trayHost.menu(item()).menu.find((entry) => entry.label === 'Open Tavrin Desktop');
    trayHost.click(item(), open.id);
    await waitFor(() => env.appWindow() !== undefined, 'the window to show', 10000);
  });
});

describe('without a session bus', () => {
  let env;
  let browser;

  before(async () => {
    env = await startEnvironment({ bus: 'none', withService: false });
    browser = await env.newSession();
  });

  after(async () => {
    await env?.stop();
  });

  test('the page runs, and the tray calls say there is no icon', async () => {
    const state = await invokeInPage(browser, 'tray:state');
    assert.equal(state.ok, true);
    assert.equal(state.value.available, false);
    assert.deepEqual(await invokeInPage(browser, 'tray:set_menu', { items: [] }), {
      ok: false,
      failure: 'tray not available: no session bus',
    });
  });
});
