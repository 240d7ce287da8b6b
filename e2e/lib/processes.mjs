// Starts and stops the programs a real-window test needs: Xvfb and WebKitWebDriver.
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export async function waitFor(check, what, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await check()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}

function stopper(child) {
  return async () => {
    if (child.exitCode !== null || child.signalCode !== null) return;
    child.kill('SIGTERM');
    const timer = setTimeout(() => child.kill('SIGKILL'), 3000);
    await once(child, 'exit');
    clearTimeout(timer);
  };
}

// A private X server; `-displayfd` lets it pick a free display number.
export async function startXvfb() {
  const child = spawn(
    'Xvfb',
    ['-displayfd', '1', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
    {
      stdio: ['ignore', 'pipe', 'ignore'],
    },
  );
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  await waitFor(() => /\d+\n/.test(output), 'Xvfb to choose a display');
  return { display: `:${output.trim()}`, stop: stopper(child) };
}

// The environment of a program started with no session bus: GLib then fails at once instead of
// starting a bus through the display (as it does wherever dbus-x11 is installed).
export const NO_SESSION_BUS = { DBUS_SESSION_BUS_ADDRESS: 'disabled:' };

// A private session bus, for tests of what the program says on it. Its configuration names no
// service directory, so nothing is started on it behind the test's back (a keyring daemon the
// machine has installed would otherwise be activated and put its prompt on the display).
const PRIVATE_BUS_CONFIG = `<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=${tmpdir()}</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
`;

export async function startSessionBus() {
  const dir = mkdtempSync(join(tmpdir(), 'tavrin-e2e-bus-'));
  const config = join(dir, 'session.conf');
  writeFileSync(config, PRIVATE_BUS_CONFIG);
  const child = spawn(
    'dbus-daemon',
    [`--config-file=${config}`, '--nofork', '--nopidfile', '--print-address=1'],
    {
      stdio: ['ignore', 'pipe', 'ignore'],
    },
  );
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  await waitFor(() => output.includes('\n'), 'dbus-daemon to print its address');
  const stop = stopper(child);
  return {
    address: output.trim(),
    async stop() {
      await stop();
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Whether `name` has an owner on the bus at `address`.
function nameHasOwner(address, name) {
  try {
    const reply = execFileSync(
      'dbus-send',
      [
        `--bus=${address}`,
        '--print-reply',
        '--dest=org.freedesktop.DBus',
        '/org/freedesktop/DBus',
        'org.freedesktop.DBus.NameHasOwner',
        `string:${name}`,
      ],
      { encoding: 'utf8' },
    );
    return reply.includes('boolean true');
  } catch {
    return false;
  }
}

// A Secret Service on the bus at `address`: a keyring daemon whose login keyring is created and
// unlocked with a password fed on its standard input, kept in `env`'s own data directory.
export async function startKeyringDaemon(env) {
  const child = spawn(
    'gnome-keyring-daemon',
    ['--foreground', '--unlock', '--components=secrets'],
    {
      env,
      stdio: ['pipe', 'ignore', 'ignore'],
    },
  );
  child.stdin.end('e2e-keyring-password');
  await waitFor(
    () => nameHasOwner(env.DBUS_SESSION_BUS_ADDRESS, 'org.freedesktop.secrets'),
    'the keyring daemon to own org.freedesktop.secrets',
  );
  return { stop: stopper(child) };
}

// A Secret Service stand-in on the bus of `env`, in the given mode, with the calls it took.
export async function startSecretServiceStandIn(env, mode) {
  const script = fileURLToPath(new URL('../tools/secret-service-stand-in.py', import.meta.url));
  // Debian's own Python: GLib's bindings (python3-gi) are installed for it.
  const child = spawn('/usr/bin/python3', [script, mode], {
    env,
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  let calls = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  child.stderr.on('data', (chunk) => (calls += chunk));
  await waitFor(() => output.includes('ready'), 'the Secret Service stand-in to own its name');
  return { calls: () => calls, stop: stopper(child) };
}

// Everything sent to the desktop's notification service on the bus at `address`, as dbus-monitor
// prints it. Nobody needs to own the service's name: the monitor sees the call all the same.
export async function watchNotifications(address) {
  const child = spawn(
    'dbus-monitor',
    ['--address', address, "interface='org.freedesktop.Notifications'"],
    { stdio: ['ignore', 'pipe', 'ignore'] },
  );
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  // Becoming a monitor drops the monitor's own name, which it reports first.
  await waitFor(() => output.includes('member=NameLost'), 'dbus-monitor to start');
  return { output: () => output, stop: stopper(child) };
}

export async function startWebDriver(env) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', [`--port=${port}`, '--host=127.0.0.1'], {
    env,
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  let log = '';
  child.stderr.on('data', (chunk) => (log += chunk));
  await waitFor(async () => {
    try {
      const res = await fetch(`http://127.0.0.1:${port}/status`);
      return res.ok;
    } catch {
      return false;
    }
  }, 'WebKitWebDriver');
  return { port, log: () => log, stop: stopper(child) };
}

// Keyboard, mouse and window queries on a test display.
export function xdotool(display, ...args) {
  return execFileSync('xdotool', args, {
    env: { ...process.env, DISPLAY: display },
    encoding: 'utf8',
  }).trim();
}

// The id of the last mapped window whose name matches `namePattern`, or undefined while there is
// none. A search that walks the window tree while some window goes away ends with an X error, as
// it does when nothing matches; such a search is made again, so that a window that is there is
// not taken for gone.
export function findWindow(display, namePattern) {
  return findWindows(display, namePattern).at(-1);
}

// Every mapped window whose name matches `namePattern`, in the order of the window tree.
export function findWindows(display, namePattern) {
  for (let attempt = 0; attempt < 5; attempt += 1) {
    const search = spawnSync('xdotool', ['search', '--onlyvisible', '--name', namePattern], {
      env: { ...process.env, DISPLAY: display },
      encoding: 'utf8',
    });
    if (search.status === 0) return search.stdout.trim().split('\n').filter(Boolean);
    if (!search.stderr.includes('X Error')) return [];
  }
  return [];
}

// Width times height of a window, 0 once it is gone.
function windowArea(display, id) {
  const geometry = spawnSync('xdotool', ['getwindowgeometry', '--shell', id], {
    env: { ...process.env, DISPLAY: display },
    encoding: 'utf8',
  });
  const size = (name) =>
    Number(new RegExp(`^${name}=(\\d+)$`, 'm').exec(geometry.stdout)?.[1] ?? 0);
  return size('WIDTH') * size('HEIGHT');
}

export async function waitForWindow(display, namePattern, timeoutMs = 15000) {
  let id;
  await waitFor(
    () => (id = findWindow(display, namePattern)) !== undefined,
    `a window named ${namePattern}`,
    timeoutMs,
  );
  return id;
}

// The id of the program's mapped window, or undefined while there is none. A running sync puts its
// numbers in front of the window's title.
export function findAppWindow(display) {
  const windows = findWindows(display, 'Tavrin Desktop$');
  if (windows.length < 2) return windows[0];
  // The program's message boxes carry its name too; the window is the largest of them.
  return windows.reduce((best, id) =>
    windowArea(display, id) > windowArea(display, best) ? id : best,
  );
}

// The program's message box (titled with the program's name, like its window) while one is
// shown, or undefined.
export function findMessageBox(display) {
  const app = findAppWindow(display);
  return findWindows(display, '^Tavrin Desktop$').find((id) => id !== app);
}

// Debian's own Python: GLib's bindings (python3-gi) are installed for it.
const trayHostScript = fileURLToPath(new URL('../tools/tray_host.py', import.meta.url));

function runTrayHost(address, args) {
  const out = execFileSync('/usr/bin/python3', [trayHostScript, ...args], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    encoding: 'utf8',
  });
  return JSON.parse(out);
}

// A tray host on the bus at `address`: it takes the items that register, and reads and clicks
// their menus the way a desktop panel does.
export async function startTrayHost(address) {
  const child = spawn('/usr/bin/python3', [trayHostScript, 'watch'], {
    env: { ...process.env, DBUS_SESSION_BUS_ADDRESS: address },
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  await waitFor(() => output.includes('"watching"'), 'the tray host to own its name');
  const items = () =>
    output
      .split('\n')
      .filter((line) => line.includes('"service"'))
      .map((line) => JSON.parse(line));
  return {
    items,
    // {item: its properties, menu: [{id, label, enabled, type, children}]}
    menu: ({ service, path }) => runTrayHost(address, ['menu', service, path]),
    click: ({ service, path }, id) => runTrayHost(address, ['click', service, path, String(id)]),
    stop: stopper(child),
  };
}
