// Hostile and careless calls in the real window: the bridge keeps its secret and its handler to
// itself, bad calls are answered instead of ending the program, the page runs only at its own
// origin, and closing the window in the middle of a burst of commands ends the program cleanly.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  chmodSync,
  existsSync,
  mkdirSync,
  mkdtempSync,
  readFileSync,
  writeFileSync,
} from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeInPage, startEnvironment } from './lib/app.mjs';
import { appBinary, closeWindowTool } from './lib/config.mjs';
import { waitFor } from './lib/processes.mjs';

describe('bridge under attack', () => {
  let env;
  let browser;
  let dir;

  before(async () => {
    env = await startEnvironment({ bus: 'none' });
    browser = await env.newSession();
    dir = mkdtempSync(join(tmpdir(), 'tavrin-hardening-'));
    writeFileSync(join(dir, 'secret.txt'), 'private');
  });

  after(async () => {
    await env?.stop();
  });

  test('prototype tampering sees no secret, and no frame can post to the handler', async () => {
    const outcome = await browser.executeAsync((done) => {
      // Every hook that serialising or sending a call could look up at call time. They are taken
      // away again before this script returns, so the driver's own code never meets them.
      const seen = [];
      const record = (value) => {
        try {
          for (const key of Object.keys(value)) seen.push(String(value[key]));
        } catch {
          seen.push('unreadable');
        }
      };
      const realThen = Promise.prototype.then;
      const realString = window.String;
      const realStringify = JSON.stringify;
      Object.defineProperty(Object.prototype, 'toJSON', {
        configurable: true,
        get() {
          record(this);
          return undefined;
        },
      });
      Object.defineProperty(Object.prototype, 'detail', {
        configurable: true,
        get() {
          record(this);
          return undefined;
        },
      });
      Promise.prototype.then = function (...handlers) {
        record(this);
        return realThen.apply(this, handlers);
      };
      window.String = function (value) {
        if (value !== null && typeof value === 'object') record(value);
        return realString(value);
      };
      JSON.stringify = function (value, ...rest) {
        if (value !== null && typeof value === 'object') record(value);
        return realStringify(value, ...rest);
      };
      let call;
      try {
        call = window.__TAVRIN_BRIDGE__.invoke('get_sync_jobs', { probe: 'page data' });
      } finally {
        delete Object.prototype.toJSON;
        delete Object.prototype.detail;
        Promise.prototype.then = realThen;
        window.String = realString;
        JSON.stringify = realStringify;
      }

      // Page scripts of the top frame and of any frame see no message handler at all. (The
      // policy keeps scripts out of the frames, so the page looks into them itself.)
      const topHandler = typeof window.webkit?.messageHandlers?.tavrin;
      const frameResults = {};
      const frames = [
        ['plain', null],
        ['sandboxed', 'allow-scripts allow-same-origin'],
      ];
      for (const [name, sandbox] of frames) {
        const frame = document.createElement('iframe');
        if (sandbox) frame.setAttribute('sandbox', sandbox);
        frame.srcdoc = '<p>child</p>';
        frame.onload = () => {
          const child = frame.contentWindow;
          frameResults[name] = [
            typeof child.webkit?.messageHandlers?.tavrin,
            typeof child.__TAVRIN_BRIDGE__,
          ];
          if (Object.keys(frameResults).length < frames.length) return;
          call.then(
            (value) => done({ seen, topHandler, frameResults, answered: Array.isArray(value) }),
            (failure) => done({ seen, topHandler, frameResults, failure }),
          );
        };
        document.body.appendChild(frame);
      }
    });
    assert.equal(outcome.failure, undefined);
    assert.equal(outcome.answered, true);
    assert.equal(outcome.topHandler, 'undefined');
    assert.deepEqual(outcome.frameResults, {
      plain: ['undefined', 'undefined'],
      sandboxed: ['undefined', 'undefined'],
    });
    // The launch secret is 64 hexadecimal digits; no tampered hook ever held it.
    assert.ok(outcome.seen.includes('page data'), 'the hooks saw the call');
    for (const value of outcome.seen) assert.doesNotMatch(value, /[0-9a-f]{64}/);
  });

  test('a read through the bridge still works after tampering', async () => {
    assert.deepEqual(await invokeInPage(browser, 'read_file', { path: join(dir, 'secret.txt') }), {
      ok: true,
      value: [...Buffer.from('private')],
    });
  });

  for (const [name, args] of [
    ['arguments that are a list', []],
    ['options that are a list', { options: [] }],
  ]) {
    test(`a chooser call with ${name} opens the chooser instead of ending the program`, async () => {
      const pending = invokeInPage(browser, 'dialog:open', args);
      const chooser = await env.waitForWindow('^Open$');
      env.xdotool('windowfocus', '--sync', chooser);
      env.xdotool('key', 'Escape');
      assert.deepEqual(await pending, { ok: true, value: null });
    });
  }

  for (const [name, options, failure] of [
    [
      'a directory flag that is text',
      { directory: 'yes' },
      'invalid args `directory` for command `dialog:open`: invalid type: string "yes", expected a boolean',
    ],
    [
      'a multiple flag that is a number',
      { multiple: 1 },
      'invalid args `multiple` for command `dialog:open`: invalid type: integer `1`, expected a boolean',
    ],
  ]) {
    test(`a chooser call with ${name} is answered with a failure`, async () => {
      assert.deepEqual(await invokeInPage(browser, 'dialog:open', { options }), {
        ok: false,
        failure,
      });
      // The program is still there to answer.
      assert.equal((await invokeInPage(browser, 'get_sync_jobs')).ok, true);
    });
  }

  test('an oversized call is refused without being read', async () => {
    const outcome = await invokeInPage(browser, 'scan_folder', {
      path: 'x'.repeat(2 * 1024 * 1024),
    });
    assert.deepEqual(outcome, { ok: false, failure: 'call refused: larger than 1048576 bytes' });
  });

  test('a device is not read', async () => {
    assert.deepEqual(await invokeInPage(browser, 'read_file', { path: '/dev/zero' }), {
      ok: false,
      failure: 'Failed to read file /dev/zero: Not a regular file',
    });
  });

  test('the page runs only at localhost: other hosts of the scheme are neither served nor kept', async () => {
    await browser.url('tavrin://localhost/');
    const answer = await browser.executeAsync((done) => {
      fetch('tavrin://localhost/').then(
        (own) =>
          fetch('tavrin://elsewhere/').then(
            (other) =>
              done({ policy: own.headers.get('content-security-policy'), other: other.status }),
            (e) => done({ policy: own.headers.get('content-security-policy'), other: String(e) }),
          ),
        (e) => done({ failure: String(e) }),
      );
    });
    for (const directive of [
      "object-src 'none'",
      "base-uri 'none'",
      "form-action 'none'",
      "frame-ancestors 'none'",
    ]) {
      assert.ok(answer.policy?.includes(directive), `${directive} in ${answer.policy}`);
    }
    assert.notEqual(answer.other, 200);

    await browser.execute(() => {
      location.href = 'tavrin://elsewhere/';
    });
    // A page that did load elsewhere would have run its own start-up; ours keeps answering.
    await browser.waitUntil(async () => (await invokeInPage(browser, 'get_sync_jobs')).ok);
    assert.equal(await browser.getUrl(), 'tavrin://localhost/');
  });
});

// Run it on a build configured with -DTAVRIN_SANITIZE=ON to have AddressSanitizer watch.
describe('closing the window during a burst of commands', () => {
  let env;

  before(async () => {
    env = await startEnvironment({ bus: 'none' });
  });

  after(async () => {
    await env?.stop();
  });

  test('ends the program with status 0 and no memory error', async () => {
    const work = mkdtempSync(join(tmpdir(), 'tavrin-burst-'));
    // A folder whose sync writes a few thousand rows, so start_sync is busy when the window closes.
    const folder = join(work, 'pictures');
    for (let d = 0; d < 20; d += 1) {
      mkdirSync(join(folder, `d${d}`), { recursive: true });
      for (let f = 0; f < 250; f += 1) writeFileSync(join(folder, `d${d}`, `${f}.jpg`), 'x');
    }
    // Stands in for the program and writes down how it ended.
    const wrapper = join(work, 'run.sh');
    writeFileSync(
      wrapper,
      [
        '#!/bin/sh',
        `ASAN_OPTIONS=detect_leaks=0 "${appBinary}" "$@" 2> "${work}/stderr"`,
        `echo $? > "${work}/status"`,
        '',
      ].join('\n'),
    );
    chmodSync(wrapper, 0o755);
    const browser = await env.newSession({ binary: wrapper });
    const chosen = await invokeInPage(browser, 'automation_choose_folder', { path: folder });
    assert.equal(chosen.ok, true, JSON.stringify(chosen));

    // Fired without waiting: the window closes while the first start_sync writes its rows and
    // the rest wait for the state lock or a worker.
    const started = await browser.executeAsync((path, done) => {
      const bridge = window.__TAVRIN_BRIDGE__;
      bridge
        .invoke('add_sync_job', { localPath: path, albumId: 'a', folderName: 'f' })
        .then((job) => {
          const settle = () => {};
          for (let i = 0; i < 5; i += 1) {
            bridge.invoke('start_sync', { jobId: job.id }).then(settle, settle);
          }
          for (let i = 0; i < 20; i += 1)
            bridge.invoke('scan_folder', { path }).then(settle, settle);
          for (let i = 0; i < 3000; i += 1) bridge.invoke('get_sync_jobs').then(settle, settle);
          done(true);
        }, done);
    }, folder);
    assert.equal(started, true);

    execFileSync(closeWindowTool, [env.appWindow()], {
      env: { ...process.env, DISPLAY: env.display },
    });
    await waitFor(() => existsSync(join(work, 'status')), 'the program to end', 60000);
    const stderr = readFileSync(join(work, 'stderr'), 'utf8');
    assert.doesNotMatch(stderr, /AddressSanitizer|runtime error/);
    assert.equal(readFileSync(join(work, 'status'), 'utf8').trim(), '0', stderr);
  });
});
