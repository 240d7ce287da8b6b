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
  NO_SESSION_BUS,
  findAppWindow,
  findMessageBox,
  findWindow,
  startKeyringDaemon,
  startSecretServiceStandIn,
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

// The test build knows the stand-in by its port, which may lie in the range the system hands out
// to outgoing connections: another program's connection can hold it for a moment.
export async function startStandInWhenPortIsFree(timeoutMs = 60000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    try {
      return await startStandIn({ port: standInPort, print: () => {} });
    } catch (failure) {
      if (failure?.code !== 'EADDRINUSE' || Date.now() > deadline) throw failure;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }
}

// The session bus every test chooses: 'private', a bus of the test's own that starts nothing by
// itself, or 'none', where the program and everything it starts find no bus (GLib would otherwise
// start one through the display wherever dbus-x11 is installed).
const BUS_CHOICES = ['private', 'none'];

export async function startEnvironment({
  bus: busChoice,
  withService = true,
  recordingBrowser = false,
  // A Secret Service with an unlocked login keyring on the private session bus.
  keyring = false,
  // A stand-in Secret Service on the private bus: 'silent' never answers, 'refusing' dismisses
  // every prompt (e2e/tools/secret-service-stand-in.py).
  secretService,
  dataHome: dataHomeOverride,
  // A factor in [0, 1] on every retry wait of the program's sync runs (test builds only).
  retryWaitScale,
} = {}) {
  if (!BUS_CHOICES.includes(busChoice)) {
    throw new Error(`startEnvironment needs bus: 'private' or 'none', not ${busChoice}`);
  }
  if ((keyring || secretService) && busChoice !== 'private') {
    throw new Error("a Secret Service needs bus: 'private'");
  }
  const home = mkdtempSync(join(tmpdir(), 'tavrin-e2e-'));
  const dataHome = join(home, 'data');
  const configHome = join(home, 'config');
  mkdirSync(dataHome, { recursive: true });
  const openedInBrowser = recordingBrowser
    ? installRecordingBrowser(dataHome, configHome)
    : () => [];
  mkdirSync(artifactsDir, { recursive: true });
  // What has started so far, stopped again should a later part fail to start: a test file whose
  // set-up failed must still end.
  const started = [];
  const kept = (part, stop = () => part.stop()) => {
    started.unshift(stop);
    return part;
  };
  try {
    return await assemble();
  } catch (failure) {
    for (const stop of started) await stop().catch(() => {});
    rmSync(home, { recursive: true, force: true });
    throw failure;
  }

  async function assemble() {
    const xvfb = kept(await startXvfb());
    const service = withService
      ? kept(await startStandInWhenPortIsFree(), () => service.close())
      : undefined;
    const bus = busChoice === 'private' ? kept(await startSessionBus()) : undefined;
    const notifications = bus ? kept(await watchNotifications(bus.address)) : undefined;
    // Never the machine's own bus: what the program can reach there is not the test's to decide.
    const env = {
      ...process.env,
      ...(bus ? { DBUS_SESSION_BUS_ADDRESS: bus.address } : NO_SESSION_BUS),
      DISPLAY: xvfb.display,
      HOME: home,
      XDG_DATA_HOME: dataHomeOverride ?? dataHome,
      XDG_CONFIG_HOME: configHome,
      XDG_CACHE_HOME: join(home, 'cache'),
      NO_AT_BRIDGE: '1',
      ...(retryWaitScale === undefined ? {} : { TAVRIN_RETRY_WAIT_SCALE: String(retryWaitScale) }),
    };
    const keyringDaemon = keyring ? kept(await startKeyringDaemon(env)) : undefined;
    const standInSecrets = secretService
      ? kept(await startSecretServiceStandIn(env, secretService))
      : undefined;
    const driver = kept(await startWebDriver(env));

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
      // The calls the stand-in Secret Service has taken, one a line.
      secretServiceCalls: () => standInSecrets?.calls() ?? '',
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
        await standInSecrets?.stop();
        await bus?.stop();
        await xvfb.stop();
        rmSync(home, { recursive: true, force: true });
      },
    };
  }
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
