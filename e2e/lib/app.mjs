// One real-window test environment: a private X server, WebKitWebDriver, the stand-in service
// and an isolated data directory. Sessions start the real program with --automation.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { remote } from 'webdriverio';
import { startStandIn } from '../../tools/stand-in/server.mjs';
import { appBinary, artifactsDir, standInPort } from './config.mjs';
import { startWebDriver, startXvfb } from './processes.mjs';

export async function startEnvironment({ withService = true } = {}) {
  const home = mkdtempSync(join(tmpdir(), 'tavrin-e2e-'));
  const dataHome = join(home, 'data');
  mkdirSync(dataHome, { recursive: true });
  mkdirSync(artifactsDir, { recursive: true });
  const xvfb = await startXvfb();
  const service = withService
    ? await startStandIn({ port: standInPort, print: () => {} })
    : undefined;
  const env = {
    ...process.env,
    DISPLAY: xvfb.display,
    HOME: home,
    XDG_DATA_HOME: dataHome,
    XDG_CONFIG_HOME: join(home, 'config'),
    XDG_CACHE_HOME: join(home, 'cache'),
    NO_AT_BRIDGE: '1',
  };
  const driver = await startWebDriver(env);

  let current;
  async function newSession() {
    current = await remote({
      hostname: '127.0.0.1',
      port: driver.port,
      path: '/',
      logLevel: 'error',
      connectionRetryCount: 0,
      capabilities: {
        'wdio:enforceWebDriverClassic': true,
        'webkitgtk:browserOptions': { binary: appBinary, args: ['--automation'] },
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

  // The X server's own picture of the screen. (The driver's screenshot waits for a repaint that an
  // idle page without GPU compositing never makes.)
  function screenshot(name) {
    const file = join(artifactsDir, `${name}.png`);
    execFileSync('import', ['-display', xvfb.display, '-window', 'root', file]);
    return file;
  }

  return {
    display: xvfb.display,
    screenshot,
    home,
    dataHome,
    service,
    newSession,
    endSession,
    async stop() {
      await endSession();
      await driver.stop();
      await service?.close();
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
