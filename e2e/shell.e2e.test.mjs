// The shell in a real window: page scheme, security policy, storage and the command bridge.
import assert from 'node:assert/strict';
import { mkdtempSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { invokeInPage, startEnvironment } from './lib/app.mjs';
import { waitFor } from './lib/processes.mjs';

let env;
let browser;

before(async () => {
  env = await startEnvironment({ bus: 'none', recordingBrowser: true });
  browser = await env.newSession();
});

after(async () => {
  await env?.stop();
});

describe('page scheme', () => {
  test('the page renders from the page scheme', async () => {
    assert.equal(await browser.getUrl(), 'tavrin://localhost/');
    assert.equal(await browser.getTitle(), 'Tavrin Desktop');
    await browser.$('#root *').waitForExist({ timeout: 5000 });
    const shot = env.screenshot('shell-root');
    assert.ok(statSync(shot).size > 5000, 'screenshot holds a drawn page');
  });

  for (const route of ['/albums', '/sync', '/Images/']) {
    test(`${route} loads the document and keeps its path`, async () => {
      await browser.url(`tavrin://localhost${route}`);
      assert.equal(await browser.getTitle(), 'Tavrin Desktop');
      assert.equal(await browser.execute(() => location.pathname), route);
      await browser.$('#root *').waitForExist({ timeout: 5000 });
    });
  }

  // Port 9 and the like would prove nothing: the web view refuses well-known ports by itself.
  test('the view refuses to navigate away from the page scheme', async () => {
    let hits = 0;
    const server = createServer((req, res) => {
      hits += 1;
      res.end('<p>elsewhere</p>');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const elsewhere = `http://127.0.0.1:${server.address().port}`;
    try {
      await browser.url('tavrin://localhost/');
      await browser.execute((url) => {
        window.__samePage = true;
        location.href = `${url}/assigned`;
      }, elsewhere);
      // The same guard then hands a link asking for a new window to the browser; once the
      // browser has it, the guard has decided on the assignment before it.
      const opened = env.openedInBrowser().length;
      await browser.execute((url) => {
        const link = document.createElement('a');
        link.href = `${url}/new-window`;
        link.target = '_blank';
        link.id = 'e2e-new-window';
        link.textContent = 'new window';
        document.body.prepend(link);
      }, elsewhere);
      await browser.$('#e2e-new-window').click();
      await browser.waitUntil(() => env.openedInBrowser().length > opened, {
        timeout: 5000,
        timeoutMsg: 'the new-window link never reached the browser',
      });
      assert.deepEqual(env.openedInBrowser().slice(opened), [`${elsewhere}/new-window`]);
      assert.equal(hits, 0, 'the view asked the other server for nothing');
      assert.match(await browser.getUrl(), /^tavrin:\/\/localhost\//);
      assert.equal(await browser.execute(() => window.__samePage === true), true, 'same document');
    } finally {
      server.close();
      await browser.execute(() => document.getElementById('e2e-new-window')?.remove());
    }
  });
});

describe('security policy', () => {
  test('an inline script does not run', async () => {
    // An inline script that is let in runs while it is appended; the refusal is reported after.
    const result = await browser.executeAsync((done) => {
      document.addEventListener(
        'securitypolicyviolation',
        (event) => done({ ran: window.__inlineRan === true, blocked: event.blockedURI }),
        { once: true },
      );
      const s = document.createElement('script');
      s.textContent = 'window.__inlineRan = true;';
      document.body.appendChild(s);
    });
    assert.deepEqual(result, { ran: false, blocked: 'inline' });
  });

  test('a connection to an unlisted host is refused', async () => {
    let hits = 0;
    const server = createServer((req, res) => {
      hits += 1;
      res.setHeader('Access-Control-Allow-Origin', '*');
      res.end('{}');
    });
    await new Promise((r) => server.listen(0, '127.0.0.1', r));
    const url = `http://127.0.0.1:${server.address().port}/probe`;
    try {
      const outcome = await browser.executeAsync((target, done) => {
        fetch(target).then(
          () => done('loaded'),
          (e) => done(String(e)),
        );
      }, url);
      assert.match(outcome, /TypeError/);
      assert.equal(hits, 0);
    } finally {
      server.close();
    }
  });

  test('the service itself is reachable', async () => {
    const status = await browser.executeAsync((base, done) => {
      fetch(`${base}/api/get_user_upload_info`).then(
        (r) => r.json().then((j) => done(j.status)),
        (e) => done(String(e)),
      );
    }, env.service.url);
    assert.equal(status, 200);
  });
});

describe('command bridge', () => {
  test('an unknown command rejects with its name', async () => {
    assert.deepEqual(await invokeInPage(browser, 'no_such_command'), {
      ok: false,
      failure: 'Command no_such_command not found',
    });
  });

  test('a native command answers through the bridge', async () => {
    const dir = mkdtempSync(join(tmpdir(), 'tavrin-bridge-'));
    writeFileSync(join(dir, 'a.png'), 'abc');
    const scanned = await invokeInPage(browser, 'scan_folder', { path: dir });
    assert.equal(scanned.ok, true);
    assert.deepEqual(
      scanned.value.map((f) => [f.filename, f.size]),
      [['a.png', 3]],
    );
    assert.deepEqual(await invokeInPage(browser, 'read_file', { path: join(dir, 'a.png') }), {
      ok: true,
      value: [97, 98, 99],
    });
  });

  test('the bridge object cannot be replaced', async () => {
    const replaced = await browser.execute(() => {
      try {
        window.__TAVRIN_BRIDGE__ = { invoke: () => 'fake' };
      } catch {
        // strict-mode assignment to a read-only property
      }
      return Object.isFrozen(window.__TAVRIN_BRIDGE__) && window.__TAVRIN_BRIDGE__.invoke.length;
    });
    assert.notEqual(replaced, false);
  });

  // The handler lives in a script world of the bridge's own, out of reach of page scripts.
  test('neither an iframe nor the page itself can reach the message handler', async () => {
    const outcome = await browser.executeAsync((done) => {
      const frame = document.createElement('iframe');
      frame.srcdoc = '<p>child</p>';
      frame.onload = () => {
        const child = frame.contentWindow;
        done({
          ownBridge: typeof child.__TAVRIN_BRIDGE__,
          frameHandler: typeof child.webkit?.messageHandlers?.tavrin,
          pageHandler: typeof window.webkit?.messageHandlers?.tavrin,
        });
      };
      document.body.appendChild(frame);
    });
    assert.deepEqual(outcome, {
      ownBridge: 'undefined',
      frameHandler: 'undefined',
      pageHandler: 'undefined',
    });
  });

  for (const [key, expected] of [
    ['Return', 'home'],
    ['Escape', null],
  ]) {
    test(`the folder chooser starts at home and answers ${key} with ${expected}`, async () => {
      const pending = browser.executeAsync((done) => {
        window.__TAVRIN_BRIDGE__
          .invoke('dialog:open', { options: { directory: true, multiple: false, title: 'Pick' } })
          .then(done, (e) => done(`rejected ${e}`));
      });
      const chooser = await env.waitForWindow('^Pick$');
      env.xdotool('windowfocus', '--sync', chooser);
      env.xdotool('key', key);
      assert.equal(await pending, expected === 'home' ? env.home : expected);
    });
  }
});

describe('save chooser', () => {
  for (const [key, expected] of [
    ['Return', 'links.txt'],
    ['Escape', null],
  ]) {
    test(`the save chooser proposes the name in the given folder and answers ${key}`, async () => {
      const folder = mkdtempSync(join(env.home, 'export-'));
      const pending = invokeInPage(browser, 'dialog:save', {
        options: {
          title: 'Export links',
          defaultPath: join(folder, 'links.txt'),
          filters: [{ name: 'Text', extensions: ['txt'] }],
        },
      });
      const chooser = await env.waitForWindow('^Export links$');
      env.xdotool('windowfocus', '--sync', chooser);
      env.xdotool('key', key);
      assert.deepEqual(await pending, {
        ok: true,
        value: expected === null ? null : join(folder, expected),
      });
    });
  }
});

describe('message boxes', () => {
  for (const [command, title, key, expected] of [
    ['dialog:message', 'Saved', 'Escape', null],
    ['dialog:ask', 'Delete album?', 'alt+y', true],
    ['dialog:ask', 'Delete folder?', 'Escape', false],
    ['dialog:confirm', 'Start sync?', 'alt+o', true],
    ['dialog:confirm', 'Stop sync?', 'Escape', false],
  ]) {
    test(`${command} "${title}" answers ${key} with ${expected}`, async () => {
      const pending = invokeInPage(browser, command, { message: 'Sure?', title, kind: 'warning' });
      const box = await env.waitForWindow(`^${title.replace('?', '\\?')}$`);
      env.xdotool('windowfocus', '--sync', box);
      env.xdotool('key', key);
      assert.deepEqual(await pending, { ok: true, value: expected });
    });
  }
});

describe('one dialog at a time', () => {
  test('while a message box is open, dialog calls are refused and a page confirmation answers no', async () => {
    const first = invokeInPage(browser, 'dialog:message', { message: 'Saved.', title: 'Saved' });
    const box = await env.waitForWindow('^Saved$');
    // Thirty calls of a looping page once stacked thirty windows.
    for (const [command, args] of [
      ['dialog:message', { message: 'Again' }],
      ['dialog:ask', { message: 'Sure?' }],
      ['dialog:open', { options: { directory: true } }],
      ['dialog:save', { options: {} }],
    ]) {
      assert.deepEqual(
        await invokeInPage(browser, command, args),
        { ok: false, failure: 'a dialog is already open' },
        command,
      );
    }
    assert.equal(await browser.execute(() => window.confirm('Delete everything?')), false);
    assert.equal(env.messageBoxShown(), false, 'the confirmation opened no box of its own');
    env.xdotool('windowfocus', '--sync', box);
    env.xdotool('key', 'Escape');
    assert.deepEqual(await first, { ok: true, value: null });

    // Once it is answered, the next dialog opens.
    const next = invokeInPage(browser, 'dialog:ask', { message: 'Sure?', title: 'Next one?' });
    const nextBox = await env.waitForWindow('^Next one\\?$');
    env.xdotool('windowfocus', '--sync', nextBox);
    env.xdotool('key', 'alt+y');
    assert.deepEqual(await next, { ok: true, value: true });
  });
});

describe("the page's alert and confirm", () => {
  // The page's script waits while the box is shown, so the driver must not call into it then:
  // the box is answered through the window alone, as a user would.
  for (const [name, script, key, expected] of [
    ['a confirmation answered OK', 'confirm', 'alt+o', true],
    ['a confirmation cancelled', 'confirm', 'Escape', false],
    // The driver reads the alert's undefined as null.
    ['an alert', 'alert', 'Return', null],
  ]) {
    test(`${name} is the program's own box, titled with its name`, async () => {
      await browser.execute((kind) => {
        window.__answered = false;
        setTimeout(() => {
          window.__answer = window[kind]('Delete this image?');
          window.__answered = true;
        }, 0);
      }, script);
      const box = await env.waitForMessageBox();
      assert.notEqual(box, env.appWindow());
      env.xdotool('windowfocus', '--sync', box);
      env.xdotool('key', key);
      await waitFor(() => !env.messageBoxShown(), 'the box to close');
      assert.deepEqual(
        await browser.execute(() => ({ answered: window.__answered, answer: window.__answer })),
        { answered: true, answer: expected },
      );
    });
  }
});

describe('platform services', () => {
  const notify = 'notification:notify';
  for (const [name, command, args, failure] of [
    [
      'a notification without a body',
      notify,
      { title: 'Holidays' },
      'invalid args `body` for command `notification:notify`: command notification:notify missing required key body',
    ],
    [
      'a notification with a numeric title',
      notify,
      { title: 5, body: 'b' },
      'invalid args `title` for command `notification:notify`: invalid type: integer `5`, expected a string',
    ],
    [
      'a notification whose arguments are a string',
      notify,
      'Holidays',
      'invalid args `title` for command `notification:notify`: command notification:notify missing required key title',
    ],
    [
      'a notification with no session bus to send it on',
      notify,
      { title: 'Holidays', body: '3 uploaded, 0 failed' },
      'Notifications are not available: no session bus',
    ],
    [
      'a chooser with a flag that is not a boolean',
      'dialog:open',
      { options: { directory: 'yes' } },
      'invalid args `directory` for command `dialog:open`: invalid type: string "yes", expected a boolean',
    ],
    [
      'a save chooser with an extension that is a pattern',
      'dialog:save',
      { options: { filters: [{ name: 'Images', extensions: ['*.png'] }] } },
      'invalid args `filters` for command `dialog:save`: filter 1: extension not allowed: *.png',
    ],
    [
      'a notification cancelled with no session bus',
      'notification:cancel',
      { id: 'sync-1' },
      'Notifications are not available: no session bus',
    ],
    [
      'a notification cancelled without its id',
      'notification:cancel',
      {},
      'invalid args `id` for command `notification:cancel`: command notification:cancel missing required key id',
    ],
    ['a window change off the permission list', 'window:close', {}, 'window:close not allowed'],
    ['a service off the permission list', 'shell:open', {}, 'shell:open not allowed'],
    [
      'an operation that a permitted service does not have',
      'store:compact',
      {},
      'store:compact not supported',
    ],
    [
      'an event for a window that does not exist',
      'event:emit_to',
      { target: 'settings', event: 'done' },
      'no window or web view labelled settings',
    ],
    [
      'a native HTTP fetch',
      'http:fetch',
      { url: 'https://tavrin.example/api/album' },
      'url not allowed on the configured scope: https://tavrin.example/api/album',
    ],
  ]) {
    test(`${name} is answered with a failure`, async () => {
      assert.deepEqual(await invokeInPage(browser, command, args), { ok: false, failure });
    });
  }

  for (const [command, expected] of [
    ['app:name', 'Tavrin Desktop'],
    ['app:version', '1.0.0'],
    ['notification:permission', 'granted'],
  ]) {
    test(`${command} answers ${expected}`, async () => {
      assert.deepEqual(await invokeInPage(browser, command, {}), { ok: true, value: expected });
    });
  }

  test('app:identifier answers a reverse-domain identifier ending in desktop', async () => {
    const answer = await invokeInPage(browser, 'app:identifier', {});
    assert.equal(answer.ok, true);
    assert.match(answer.value, /^[a-z0-9-]+\.[a-z0-9-]+\.desktop$/);
  });

  // Xvfb runs no window manager, so a maximize request is never carried out here; the test shows
  // that the queries reach the window and that the toggle is accepted.
  test('the window queries describe the main window', async () => {
    await browser.url('tavrin://localhost/');
    const query = async (command) => {
      const answer = await invokeInPage(browser, command, {});
      assert.equal(answer.ok, true, `${command}: ${answer.failure}`);
      return answer.value;
    };
    assert.equal(await query('window:title'), await browser.getTitle());
    const size = await query('window:inner_size');
    assert.ok(size.width >= 600 && size.height >= 500, JSON.stringify(size));
    const position = await query('window:outer_position');
    assert.ok(Number.isInteger(position.x) && Number.isInteger(position.y));
    assert.equal(await query('window:is_maximized'), false);
    assert.equal(await query('window:toggle_maximize'), null);
  });

  test('the window and monitor queries agree with the X server', async () => {
    await browser.url('tavrin://localhost/');
    const query = async (command, args = {}) => {
      const answer = await invokeInPage(browser, command, args);
      assert.equal(answer.ok, true, `${command}: ${answer.failure}`);
      return answer.value;
    };
    const [screenWidth, screenHeight] = env
      .xdotool('getdisplaygeometry')
      .trim()
      .split(/\s+/)
      .map(Number);
    const monitors = await query('window:available_monitors');
    assert.equal(monitors.length, 1);
    assert.deepEqual(monitors[0].position, { x: 0, y: 0 });
    assert.deepEqual(monitors[0].size, { width: screenWidth, height: screenHeight });
    assert.deepEqual(await query('window:current_monitor'), monitors[0]);
    assert.deepEqual(await query('window:monitor_from_point', { x: 10, y: 10 }), monitors[0]);
    assert.equal(await query('window:monitor_from_point', { x: screenWidth + 5, y: 10 }), null);

    const geometry = env.xdotool('getwindowgeometry', env.appWindow());
    const [, x, y] = /Position: (-?\d+),(-?\d+)/.exec(geometry).map(Number);
    const [, width, height] = /Geometry: (\d+)x(\d+)/.exec(geometry).map(Number);
    assert.deepEqual(await query('window:inner_position'), { x, y });
    assert.deepEqual(await query('window:inner_size'), { width, height });
    const outer = await query('window:outer_size');
    assert.ok(outer.width >= width && outer.height >= height, JSON.stringify(outer));
    assert.deepEqual(await query('webview:size'), { width, height });
    assert.deepEqual(await query('webview:position'), { x: 0, y: 0 });

    env.xdotool('mousemove', '123', '77');
    assert.deepEqual(await query('window:cursor_position'), { x: 123, y: 77 });
    assert.equal(await query('window:scale_factor'), 1);
  });

  test('the state flags, the lists and the application information describe this program', async () => {
    await browser.url('tavrin://localhost/');
    const expected = {
      'window:is_visible': true,
      'window:is_enabled': true,
      'window:is_minimized': false,
      'window:is_fullscreen': false,
      'window:is_decorated': true,
      'window:is_resizable': true,
      'window:is_maximizable': true,
      'window:is_minimizable': true,
      'window:is_closable': true,
      'window:is_always_on_top': false,
      'window:all_windows': ['main'],
      'webview:all_webviews': ['main'],
      'app:supports_multiple_windows': false,
      'app:package_type': 'build',
      'window:theme': 'light',
    };
    for (const [command, value] of Object.entries(expected)) {
      assert.deepEqual(await invokeInPage(browser, command, {}), { ok: true, value }, command);
    }
    const focused = await invokeInPage(browser, 'window:is_focused', {});
    assert.equal(typeof focused.value, 'boolean');
    const shell = await invokeInPage(browser, 'app:shell_version', {});
    assert.match(shell.value.webkitgtk, /^2\.\d+\.\d+$/);
    assert.match(shell.value.gtk, /^3\.\d+\.\d+$/);
  });

  test('an event emitted by the page comes back to its listeners through the host', async () => {
    await browser.url('tavrin://localhost/');
    const heard = await browser.executeAsync((done) => {
      const bridge = window.__TAVRIN_BRIDGE__;
      const got = [];
      document.addEventListener('tavrin-bridge-event', (event) => {
        got.push(JSON.parse(event.detail));
        if (got.length === 2) done({ ok: true, got });
      });
      bridge
        .invoke('event:listen', { event: 'e2e/ping' })
        .then(async (id) => {
          await bridge.invoke('event:emit', { event: 'e2e/ping', payload: { n: 1, id } });
          await bridge.invoke('event:emit_to', { target: 'main', event: 'e2e/ping', payload: 2 });
          const removed = await bridge.invoke('event:unlisten', { event: 'e2e/ping', id });
          if (!removed) done({ ok: false, failure: 'not removed' });
        })
        .catch((failure) => done({ ok: false, failure }));
    });
    assert.equal(heard.ok, true, heard.failure);
    const [first, second] = heard.got;
    assert.deepEqual(first.payload, { n: 1, id: first.listeners[0] });
    assert.equal(first.event, 'e2e/ping');
    assert.deepEqual(second, { event: 'e2e/ping', payload: 2, listeners: first.listeners });
  });

  test('an image made from RGBA reads back the same bytes until its handle is closed', async () => {
    await browser.url('tavrin://localhost/');
    const rgba = [255, 0, 0, 255, 0, 128, 255, 64];
    const made = await invokeInPage(browser, 'image:from_rgba', { rgba, width: 2, height: 1 });
    assert.equal(made.ok, true, made.failure);
    const { rid } = made.value;
    assert.deepEqual(made.value, { rid, width: 2, height: 1 });
    assert.deepEqual(await invokeInPage(browser, 'image:rgba', { rid }), { ok: true, value: rgba });
    assert.deepEqual(await invokeInPage(browser, 'resources:close', { rid }), {
      ok: true,
      value: null,
    });
    assert.deepEqual(await invokeInPage(browser, 'image:size', { rid }), {
      ok: false,
      failure: `no image with the resource id ${rid}`,
    });
  });

  test('the window title follows the document title and falls back to the configured one', async () => {
    await browser.url('tavrin://localhost/');
    const window = env.appWindow();
    assert.ok(window, 'the window is found under the configured title');
    const windowNameBecomes = (expected) =>
      browser.waitUntil(() => env.xdotool('getwindowname', window) === expected, {
        timeout: 5000,
        timeoutMsg: `the window name never became "${expected}"`,
      });
    try {
      await browser.execute(() => {
        document.title = 'Sync 3 / 10 - Holidays';
      });
      await windowNameBecomes('Sync 3 / 10 - Holidays');
      await browser.execute(() => {
        document.title = '';
      });
      await windowNameBecomes('Tavrin Desktop');
    } finally {
      await browser.execute(() => {
        document.title = 'Tavrin Desktop';
      });
    }
  });
});

describe('local storage', () => {
  test('survives a restart', async () => {
    await browser.url('tavrin://localhost/');
    await browser.execute(() => localStorage.setItem('e2e-probe', 'kept'));
    await env.endSession();
    browser = await env.newSession();
    assert.equal(await browser.execute(() => localStorage.getItem('e2e-probe')), 'kept');
  });
});
