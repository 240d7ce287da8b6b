// Start-up and shutdown of the real program: exit status, the data directory and the sync
// database, with and without a usable place to keep them.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { existsSync, mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeInPage, startEnvironment, startStandInWhenPortIsFree } from './lib/app.mjs';
import { appBinary, closeWindowTool } from './lib/config.mjs';
import {
  NO_SESSION_BUS,
  findAppWindow,
  findWindow,
  startXvfb,
  waitFor,
  waitForWindow,
  xdotool,
} from './lib/processes.mjs';
import { chooseFolder } from './lib/sync.mjs';

describe('process life', () => {
  let xvfb;
  before(async () => {
    xvfb = await startXvfb();
  });
  after(async () => {
    await xvfb?.stop();
  });

  function launch(env) {
    // ASAN_OPTIONS passes through for builds with the sanitizers.
    const { ASAN_OPTIONS } = process.env;
    const child = spawn(appBinary, [], {
      env: {
        DISPLAY: xvfb.display,
        NO_AT_BRIDGE: '1',
        PATH: process.env.PATH,
        ...NO_SESSION_BUS,
        ...(ASAN_OPTIONS ? { ASAN_OPTIONS } : {}),
        ...env,
      },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    return { child, stderr: () => stderr };
  }

  async function waitForAppWindow() {
    let window;
    await waitFor(() => (window = findAppWindow(xvfb.display)) !== undefined, 'the window');
    return window;
  }

  test('closing the window ends the process with status 0', async () => {
    const home = mkdtempSync(join(tmpdir(), 'tavrin-close-'));
    const app = launch({ HOME: home });
    const window = await waitForAppWindow();
    execFileSync(closeWindowTool, [window], { env: { ...process.env, DISPLAY: xvfb.display } });
    const [code] = await once(app.child, 'exit');
    assert.equal(code, 0);
    assert.ok(existsSync(join(home, '.local/share/app.tavrin.desktop/tavrin-sync.db')));
  });

  // WebDriver sessions answer file inputs themselves, so this drives the window by hand and
  // checks what reached the service.
  test('the file input opens the native chooser at home, then where the last choice was made', async () => {
    const service = await startStandInWhenPortIsFree();
    const home = mkdtempSync(join(tmpdir(), 'tavrin-chooser-'));
    const pictures = join(home, 'Pictures');
    mkdirSync(pictures);
    for (const name of ['one.png', 'two.png']) writeFileSync(join(pictures, name), 'png');
    const app = launch({ HOME: home });
    try {
      const window = await waitForAppWindow();
      const xdo = (...args) => xdotool(xvfb.display, ...args);
      const serviceLog = async () => (await fetch(`${service.url}/__log`)).json();
      const uploaded = async () => {
        const log = await serviceLog();
        return log
          .filter((entry) => entry.path.startsWith('/api/upload'))
          .map((entry) => entry.parts?.find((part) => part.name === 'file')?.filename)
          .filter(Boolean)
          .sort();
      };
      const waitForUploads = async (count) => {
        await waitFor(async () => (await uploaded()).length >= count, `${count} uploads`, 10000);
        return uploaded();
      };
      const chooserName = '^Select Images$';
      const chooserOpen = () => findWindow(xvfb.display, chooserName) !== undefined;
      // Keys reach the chooser in order, but it lists a folder it changes to in the background;
      // "select all" before the listing is in selects nothing, and Return then leaves the
      // chooser open. So that pair is sent again, while the chooser is open, until the files
      // have been sent. A window search can miss the chooser while one of its popups goes away,
      // so a chooser that looks closed is not yet taken as done.
      const chooseFromDropZone = async (keys, { thenSelectAllUntil } = {}) => {
        xdo('mousemove', '--window', window, '550', '200', 'click', '1');
        const chooser = await waitForWindow(xvfb.display, chooserName);
        xdo('windowfocus', '--sync', chooser);
        for (const key of keys) xdo(...key);
        if (thenSelectAllUntil) {
          await waitFor(async () => {
            if (chooserOpen()) xdo('key', 'ctrl+a', 'Return');
            try {
              await waitFor(thenSelectAllUntil, 'the chosen files to be sent', 1000);
              return true;
            } catch {
              return false;
            }
          }, 'the chooser to accept every file');
        }
        await waitFor(() => !chooserOpen(), 'the chooser to close');
      };

      // The page asks for the upload limits once it is mounted; the drop zone is there by then.
      await waitFor(
        async () =>
          (await serviceLog()).some((entry) => entry.path.startsWith('/api/get_user_upload_info')),
        'the page to start',
      );
      // A path relative to the starting folder only resolves if the chooser starts at home.
      await chooseFromDropZone(
        [
          ['key', 'ctrl+l'],
          ['type', 'Pictures/'],
          ['key', 'Return'],
        ],
        { thenSelectAllUntil: async () => (await uploaded()).length >= 2 },
      );
      assert.deepEqual(await waitForUploads(2), ['one.png', 'two.png']);

      await chooseFromDropZone([
        ['key', 'ctrl+l'],
        ['type', 'one.png'],
        ['key', 'Return'],
      ]);
      assert.deepEqual(await waitForUploads(3), ['one.png', 'one.png', 'two.png']);
    } finally {
      // A program that has already ended has no exit left to wait for.
      if (app.child.exitCode === null && app.child.signalCode === null) {
        const ended = once(app.child, 'exit');
        app.child.kill();
        await ended;
      }
      await service.close();
    }
  });

  test('without any data directory the process ends with a clear message', async (t) => {
    if (process.getuid() !== 0) return t.skip('needs root to run as a user without an account');
    // A user id with no account, no HOME and no XDG_DATA_HOME: nowhere to keep data.
    const child = spawn('setpriv', ['--reuid=4242', '--regid=4242', '--clear-groups', appBinary], {
      env: { DISPLAY: xvfb.display, PATH: process.env.PATH, NO_AT_BRIDGE: '1', ...NO_SESSION_BUS },
      stdio: ['ignore', 'ignore', 'pipe'],
    });
    let stderr = '';
    child.stderr.on('data', (chunk) => (stderr += chunk));
    const [code] = await once(child, 'exit');
    assert.notEqual(code, 0);
    assert.match(stderr, /^Failed to get app data dir: .+$/m);
  });
});

for (const [name, prepare] of [
  [
    'a data directory that cannot be created',
    (root) => {
      writeFileSync(join(root, 'not-a-dir'), '');
      return join(root, 'not-a-dir', 'data');
    },
  ],
  [
    'a database file that is not a database',
    (root) => {
      const dataHome = join(root, 'data');
      mkdirSync(join(dataHome, 'app.tavrin.desktop'), { recursive: true });
      writeFileSync(join(dataHome, 'app.tavrin.desktop', 'tavrin-sync.db'), 'x'.repeat(4096));
      return dataHome;
    },
  ],
]) {
  describe(`with ${name}`, () => {
    let env;
    let browser;
    before(async () => {
      const root = mkdtempSync(join(tmpdir(), 'tavrin-nodb-'));
      env = await startEnvironment({ bus: 'none', withService: false, dataHome: prepare(root) });
      browser = await env.newSession();
    });
    after(async () => {
      await env?.stop();
    });

    test('the window works, database commands answer "Database not initialized"', async () => {
      assert.equal(await browser.getTitle(), 'Tavrin Desktop');
      for (const [command, args] of [
        ['get_sync_jobs', {}],
        ['add_sync_job', { localPath: '/tmp', albumId: '1', folderName: 'x' }],
        ['remove_sync_job', { jobId: 1 }],
        ['get_sync_log', { jobId: 1 }],
        ['start_sync', { jobId: 1 }],
      ]) {
        assert.deepEqual(
          await invokeInPage(browser, command, args),
          {
            ok: false,
            failure: 'Database not initialized',
          },
          command,
        );
      }
      const scanned = await invokeInPage(browser, 'scan_folder', { path: env.home });
      assert.equal(scanned.ok, true);
    });
  });
}

describe('with a fresh data directory', () => {
  let env;
  let browser;
  before(async () => {
    env = await startEnvironment({ bus: 'none', withService: false });
    browser = await env.newSession();
  });
  after(async () => {
    await env?.stop();
  });

  test('the database is created and keeps jobs across a restart', async () => {
    const folder = join(env.home, 'Photos');
    mkdirSync(join(folder, 'trip'), { recursive: true });
    writeFileSync(join(folder, 'trip', 'a.jpg'), 'jpeg');
    // Jobs are made only for folders the user chose.
    await chooseFolder(browser, folder);
    const added = await invokeInPage(browser, 'add_sync_job', {
      localPath: folder,
      albumId: '101',
      folderName: 'Photos',
    });
    assert.equal(added.ok, true);
    assert.equal(added.value.status, 'idle');
    assert.ok(existsSync(join(env.dataHome, 'app.tavrin.desktop', 'tavrin-sync.db')));

    const run = await invokeInPage(browser, 'start_sync', { jobId: added.value.id });
    assert.deepEqual(run.value.messages, ['Scanned 1 files. Use upload API to sync.']);

    await env.endSession();
    browser = await env.newSession();
    const jobs = await invokeInPage(browser, 'get_sync_jobs');
    assert.deepEqual(
      jobs.value.map((j) => [j.local_path, j.status]),
      [[folder, 'idle']],
    );
    const log = await invokeInPage(browser, 'get_sync_log', { jobId: added.value.id });
    assert.deepEqual(
      log.value.map((l) => l.action),
      ['complete', 'scan', 'start'],
    );
  });
});
