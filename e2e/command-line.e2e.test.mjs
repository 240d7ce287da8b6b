// `tavrin-desktop --upload` against the stand-in service: links in each form, an album, files that
// fail beside files that go, the session taken from a real keyring daemon on a private session bus,
// and command lines that are not the program's; `--screenshot` against a stand-in screenshot
// portal on a private bus. No X server: the command line shows no window.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { once } from 'node:events';
import { join } from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { startStandIn } from '../tools/stand-in/server.mjs';
import { login, standInState } from '../tools/stand-in/test-support.mjs';
import { appBinary, repoRoot, serviceUrl, standInPort } from './lib/config.mjs';
import { NO_SESSION_BUS, startKeyringDaemon, startSessionBus, waitFor } from './lib/processes.mjs';

const screenshotPortal =
  process.env.TAVRIN_E2E_SCREENSHOT_PORTAL ?? `${repoRoot}build-e2e/host/screenshot-portal`;
const linkTable = JSON.parse(readFileSync(join(repoRoot, 'contract/link-formats.json'), 'utf8'));
// The schema the program keeps session tokens under.
const SESSION_SCHEMA = 'app.tavrin.desktop.Session';
// The smallest file the stand-in takes as a PNG.
const PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

function run(env, args) {
  return new Promise((resolve) => {
    const child = spawn(appBinary, args, { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (chunk) => (stdout += chunk));
    child.stderr.on('data', (chunk) => (stderr += chunk));
    child.on('exit', (code) => resolve({ code, stdout, stderr }));
  });
}

const lines = (text) => text.split('\n').filter(Boolean);

// A format's template as a pattern, with any link and name in place of the two fields.
function linkPattern(format) {
  const entry = linkTable.formats.find((candidate) => candidate.format === format);
  const escaped = entry.template.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return new RegExp(
    `^${escaped.replace('\\{url\\}', '(http://127\\.0\\.0\\.1:\\d+/\\S+)').replace('\\{name\\}', '(.+)')}$`,
  );
}

describe('the command line', () => {
  let service;
  let bus;
  let keyring;
  let home;
  let files;
  let env;

  before(async () => {
    service = await startStandIn({ port: standInPort, print: () => {} });
    home = mkdtempSync(join(tmpdir(), 'tavrin-cli-'));
    files = join(home, 'files');
    mkdirSync(files);
    writeFileSync(join(files, 'one.png'), PNG);
    writeFileSync(join(files, 'two.PNG'), PNG);
    writeFileSync(join(files, 'notes.txt'), 'not an image');
    // Over the 1 MB a guest may send.
    writeFileSync(join(files, 'large.png'), Buffer.concat([PNG, Buffer.alloc(1024 * 1024 + 1)]));
    bus = await startSessionBus();
    const { DBUS_SESSION_BUS_ADDRESS: _outerBus, DISPLAY: _display, ...outer } = process.env;
    env = {
      ...outer,
      DBUS_SESSION_BUS_ADDRESS: bus.address,
      HOME: home,
      XDG_DATA_HOME: join(home, 'data'),
      XDG_CONFIG_HOME: join(home, 'config'),
      XDG_CACHE_HOME: join(home, 'cache'),
    };
    keyring = await startKeyringDaemon(env);
  });

  after(async () => {
    await keyring?.stop();
    await bus?.stop();
    await service?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  function storeToken(userId, token) {
    execFileSync(
      'secret-tool',
      [
        'store',
        '--label=session',
        'xdg:schema',
        SESSION_SCHEMA,
        'service',
        serviceUrl,
        'user-id',
        userId,
      ],
      { env, input: token },
    );
  }
  function clearTokens() {
    execFileSync('secret-tool', ['clear', 'xdg:schema', SESSION_SCHEMA, 'service', serviceUrl], {
      env,
    });
  }

  test('without a usable session in the keyring it says so and uploads nothing', async () => {
    const before = (await standInState(serviceUrl)).images.length;
    const result = await run(env, ['--upload', join(files, 'one.png')]);
    assert.equal(result.code, 1);
    assert.equal(result.stdout, '');
    assert.match(result.stderr, /no signed-in session.*--anonymous/);
    assert.equal((await standInState(serviceUrl)).images.length, before);

    // A token with a line break would add headers of its own to the request: it is not used.
    storeToken('9', 'abc\r\nX-Injected: 1');
    const injected = await run(env, ['--upload', join(files, 'one.png')]);
    clearTokens();
    assert.equal(injected.code, 1);
    assert.match(injected.stderr, /no signed-in session/);
    assert.equal((await standInState(serviceUrl)).images.length, before);
  });

  test('without a session bus it says so; --anonymous uploads as a guest all the same', async () => {
    const noBus = { ...env, ...NO_SESSION_BUS };
    const refused = await run(noBus, ['--upload', join(files, 'one.png')]);
    assert.equal(refused.code, 1);
    assert.match(refused.stderr, /no signed-in session \(Keyring not available: /);

    const guest = await run(noBus, ['--upload', '--anonymous', join(files, 'one.png')]);
    assert.equal(guest.code, 0, guest.stderr);
    assert.match(lines(guest.stdout)[0] ?? '', linkPattern('url'));
    const { images } = await standInState(serviceUrl);
    assert.equal(images.at(-1).owner, null);
  });

  test('prints one link per file, in each format, with the session from the keyring', async () => {
    storeToken('1', await login(serviceUrl, 'demo', 'demo123'));
    for (const { format } of linkTable.formats) {
      const result = await run(env, [
        '--upload',
        `--format=${format}`,
        join(files, 'one.png'),
        join(files, 'two.PNG'),
      ]);
      assert.equal(result.code, 0, result.stderr);
      assert.equal(result.stderr, '');
      const printed = lines(result.stdout);
      assert.equal(printed.length, 2, result.stdout);
      printed.forEach((line) => assert.match(line, linkPattern(format), format));
      const { images } = await standInState(serviceUrl);
      assert.deepEqual(
        images.slice(-2).map((image) => image.owner),
        ['demo', 'demo'],
      );
    }
  });

  test('--album puts the upload into the album', async () => {
    const album = (await standInState(serviceUrl)).albums.find((a) => a.owner === 'demo');
    const result = await run(env, [
      '--upload',
      '--album',
      String(album.id),
      join(files, 'one.png'),
    ]);
    assert.equal(result.code, 0, result.stderr);
    const state = await standInState(serviceUrl);
    const image = state.images.at(-1);
    assert.ok(result.stdout.includes(image.name), result.stdout);
    assert.ok(state.albums.find((a) => a.id === album.id).images.includes(image.name));
  });

  test('files that fail are named on stderr with why, the others still go, and the status is 1', async () => {
    const result = await run(env, [
      '--upload',
      '--anonymous',
      join(files, 'one.png'),
      join(files, 'missing.png'),
      join(files, 'notes.txt'),
      join(files, 'large.png'),
      join(files, 'two.PNG'),
    ]);
    assert.equal(result.code, 1);
    assert.equal(lines(result.stdout).length, 2, result.stdout);
    assert.deepEqual(lines(result.stderr), [
      `${join(files, 'missing.png')}: no such file`,
      `${join(files, 'notes.txt')}: not an accepted image type (jpg, jpeg, png, gif, ico, webp)`,
      `${join(files, 'large.png')}: larger than the limit of 1 MB`,
    ]);
  });

  test('a guest gets no more files at once than the service allows', async () => {
    const six = Array.from({ length: 6 }, () => join(files, 'one.png'));
    const result = await run(env, ['--upload', '--anonymous', ...six]);
    assert.equal(result.code, 1);
    assert.equal(lines(result.stdout).length, 5);
    assert.deepEqual(lines(result.stderr), [
      `${join(files, 'one.png')}: more than 5 files at once`,
    ]);
  });

  test('a session the service has ended is reported before anything is sent', async () => {
    const token = await login(serviceUrl, 'premium', 'premium123');
    clearTokens();
    storeToken('2', token);
    await fetch(`${serviceUrl}/__expire`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ token }),
    });
    const result = await run(env, ['--upload', join(files, 'one.png')]);
    assert.equal(result.code, 1);
    assert.match(result.stderr, /session has ended/);
    assert.equal(result.stdout, '');
  });

  test('bad usage exits 2 with the reason; --help and --version exit 0', async () => {
    for (const [args, reason] of [
      [[], /nothing to do/],
      [['--upload'], /needs at least one file/],
      [['--upload', '--format', 'rtf', 'a.png'], /unknown link format rtf/],
      [['--upload', '--album', 'a.png'], /needs at least one file/],
      [['--upload', '--frobnicate', 'a.png'], /unknown option --frobnicate/],
    ]) {
      const result = await run(env, args.length ? args : ['--format=url']);
      assert.equal(result.code, 2, JSON.stringify(args));
      assert.match(result.stderr, reason, JSON.stringify(args));
      assert.equal(result.stdout, '');
    }
    const help = await run(env, ['--help']);
    assert.equal(help.code, 0);
    assert.match(help.stdout, /^Usage: tavrin-desktop --upload/);
    const version = await run(env, ['--version']);
    assert.equal(version.code, 0);
    assert.match(version.stdout, /^Tavrin Desktop \d+\.\d+\.\d+\n$/);
  });
});

// A stand-in for the desktop's screenshot portal on the bus at `address`, answering every call
// with the file at `uri`, or as a user who cancelled when `uri` is null.
async function startScreenshotPortal(env, uri) {
  const child = spawn(screenshotPortal, [uri ?? '--cancel'], {
    env,
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  let output = '';
  child.stdout.on('data', (chunk) => (output += chunk));
  await waitFor(() => output.includes('ready\n'), 'the screenshot portal to own its name');
  return {
    calls: () => lines(output).filter((line) => line.startsWith('interactive=')),
    stop: async () => {
      if (child.exitCode !== null) return;
      child.kill('SIGTERM');
      await once(child, 'exit');
    },
  };
}

describe('--screenshot', () => {
  let service;
  let bus;
  let home;
  let env;
  let picture;

  before(async () => {
    service = await startStandIn({ port: standInPort, print: () => {} });
    home = mkdtempSync(join(tmpdir(), 'tavrin-shot-'));
    picture = join(home, 'Screenshot from today.png');
    writeFileSync(picture, PNG);
    bus = await startSessionBus();
    const { DBUS_SESSION_BUS_ADDRESS: _outerBus, DISPLAY: _display, ...outer } = process.env;
    env = { ...outer, DBUS_SESSION_BUS_ADDRESS: bus.address, HOME: home };
  });

  after(async () => {
    await bus?.stop();
    await service?.close();
    if (home) rmSync(home, { recursive: true, force: true });
  });

  test('uploads the picture the portal answers with, after an interactive call', async () => {
    const portal = await startScreenshotPortal(env, pathToFileURL(picture).href);
    try {
      const result = await run(env, ['--screenshot', '--anonymous', '--format', 'markdown']);
      assert.equal(result.code, 0, result.stderr);
      const [line, ...rest] = lines(result.stdout);
      assert.deepEqual(rest, []);
      assert.match(line ?? '', linkPattern('markdown'));
      assert.ok(line?.startsWith('![Screenshot from today.png]('), line);
      const image = (await standInState(serviceUrl)).images.at(-1);
      assert.equal(image.size, PNG.length);
      assert.deepEqual(portal.calls(), ['interactive=1']);
    } finally {
      await portal.stop();
    }
  });

  test('a cancel in the portal uploads nothing and says so', async () => {
    const portal = await startScreenshotPortal(env, null);
    try {
      const before = (await standInState(serviceUrl)).images.length;
      const result = await run(env, ['--screenshot', '--anonymous']);
      assert.equal(result.code, 1);
      assert.equal(result.stdout, '');
      assert.match(result.stderr, /The screenshot was cancelled: nothing uploaded/);
      assert.equal((await standInState(serviceUrl)).images.length, before);
    } finally {
      await portal.stop();
    }
  });

  test('without a portal on the bus, or without a bus, it says a portal is needed', async () => {
    for (const busEnv of [{ DBUS_SESSION_BUS_ADDRESS: bus.address }, NO_SESSION_BUS]) {
      const result = await run({ ...env, ...busEnv }, ['--screenshot', '--anonymous']);
      const which = busEnv.DBUS_SESSION_BUS_ADDRESS;
      assert.equal(result.code, 1, which);
      assert.match(result.stderr, /Screenshots need the desktop portal/, which);
    }
  });
});
