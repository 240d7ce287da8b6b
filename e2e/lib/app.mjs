// One real-window test environment: a private X server, WebKitWebDriver, the stand-in service
// and an isolated data directory. Sessions start the real program with --automation.
import { execFileSync } from 'node:child_process';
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
import { remote } from 'webdriverio';
import { startStandIn } from '../../tools/stand-in/server.mjs';
import { appBinary, artifactsDir, serviceUrl, standInPort } from './config.mjs';
import {
  findAppWindow,
  findMessageBox,
  findWindow,
  startKeyringDaemon,
  startSessionBus,
  startWebDriver,
  startXvfb,
  waitFor,
  waitForWindow,
  watchNotifications,
  xdotool,
} from './processes.mjs';

// Registers, in the isolated XDG dirs, a default web browser that only writes down each URL it
// is asked to open, so that a test can see what the program hands to the user's browser.
function installRecordingBrowser(dataHome, configHome) {
  const applications = join(dataHome, 'applications');
  mkdirSync(applications, { recursive: true });
  mkdirSync(configHome, { recursive: true });
  const record = join(dataHome, 'opened-in-browser.txt');
  const script = join(dataHome, 'recording-browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${record}'\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    join(applications, 'e2e-browser.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Recording browser',
      `Exec=${script} %u`,
      'MimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;',
      '',
    ].join('\n'),
  );
  writeFileSync(
    join(configHome, 'mimeapps.list'),
    [
      '[Default Applications]',
      'x-scheme-handler/http=e2e-browser.desktop',
      'x-scheme-handler/https=e2e-browser.desktop',
      'text/html=e2e-browser.desktop',
      '',
    ].join('\n'),
  );
  return () => (existsSync(record) ? readFileSync(record, 'utf8').split('\n').filter(Boolean) : []);
}

export async function startEnvironment({
  withService = true,
  recordingBrowser = false,
  sessionBus = false,
  // A Secret Service with an unlocked login keyring on the private session bus.
  keyring = false,
  dataHome: dataHomeOverride,
} = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tavrin-e2e-'));
  const dataHome = join(home, 'data');
  const configHome = join(home, 'config');
  mkdirSync(dataHome, { recursive: true });
  const openedInBrowser = recordingBrowser
    ? installRecordingBrowser(dataHome, configHome)
    : () => [];
  mkdirSync(artifactsDir, { recursive: true });
  const xvfb = await startXvfb();
  const service = withService
    ? await startStandIn({ port: standInPort, print: () => {} })
    : undefined;
  const bus = sessionBus || keyring ? await startSessionBus() : undefined;
  const notifications = bus ? await watchNotifications(bus.address) : undefined;
  // Never the machine's own bus: what the program can reach there is not the test's to decide.
  const { DBUS_SESSION_BUS_ADDRESS: _outerBus, ...outer } = process.env;
  const env = {
    ...outer,
    DBUS_SESSION_BUS_ADDRESS: bus ? bus.address : 'disabled:',
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: dataHomeOverride ?? dataHome,
    XDG_CONFIG_HOME: configHome,
    XDG_CACHE_HOME: join(home, 'cache'),
    NO_AT_BRIDGE: '1',
  };
  const keyringDaemon = keyring ? await startKeyringDaemon(env) : undefined;
  const driver = await startWebDriver(env);

  // The token the keyring holds for the account `userId` of the stand-in, or '' for none.
  function keyringToken(userId) {
    try {
      return execFileSync(
        'secret-tool',
        ['lookup', 'service', serviceUrl, 'user-id', String(userId)],
        { env, encoding: 'utf8' },
      );
    } catch {
      return '';
    }
  }

  let current;
  // `binary` stands in for the program, e.g. a wrapper that records how the program ended.
  async function newSession({ binary = appBinary } = {}) {
    current = await remote({
      hostname: '127.0.0.1',
      port: driver.port,
      path: '/',
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary, args: ['--automation'] },
      },
    });
    await current.waitUntil(() => current.execute(() => document.readyState === 'complete'));
    return current;
  }

  async function endSession() {
    if (!current) return;
    const session = current;
    current = undefined;
    await session.deleteSession().catch(() => {});
  }

  // The X server's own picture of the screen, or of the program's window alone with
  // { window: true }. (The driver's screenshot waits for a repaint that an idle page without GPU
  // compositing never makes.)
  function screenshot(name, { window = false } = {}) {
    const file = join(artifactsDir, `${name}.png`);
    const target = window ? findAppWindow(xvfb.display) : 'root';
    execFileSync('import', ['-display', xvfb.display, '-window', target, file]);
    return file;
  }

  return {
    display: xvfb.display,
    screenshot,
    xdotool: (...args) => xdotool(xvfb.display, ...args),
    appWindow: () => findAppWindow(xvfb.display),
    waitForWindow: (namePattern) => waitForWindow(xvfb.display, namePattern),
    // The program's own message box (a confirmation of the page, say), once it is shown.
    async waitForMessageBox() {
      let id;
      await waitFor(
        () => (id = findMessageBox(xvfb.display)) !== undefined,
        'a message box of the program',
      );
      return id;
    },
    messageBoxShown: () => findMessageBox(xvfb.display) !== undefined,
    findWindow: (namePattern) => findWindow(xvfb.display, namePattern),
    openedInBrowser,
    keyringToken,
    notificationCalls: () => notifications?.output() ?? '',
    busAddress: bus?.address,
    home,
    dataHome,
    service,
    newSession,
    endSession,
    async stop() {
      await endSession();
      await driver.stop();
      await service?.close();
      await notifications?.stop();
      await keyringDaemon?.stop();
      await bus?.stop();
      await xvfb.stop();
      rmSync(home, { recursive: true, force: true });
    },
  };
}

// Calls a native command through the page's bridge object: {ok, value} or {ok: false, failure}.
// (An "error" key in a script result is taken by the driver as the script's own failure.)
export function invokeInPage(browser, command, args = {}) {
  return browser.executeAsync(
    (cmd, params, done) => {
      window.__TAVRIN_BRIDGE__.invoke(cmd, params).then(
        (value) => done({ ok: true, value }),
        (failure) => done({ ok: false, failure }),
      );
    },
    command,
    args,
  );
}
