import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { describe, test } from 'node:test';
import { fileURLToPath } from 'node:url';
import { parseCommandLine } from './options.mjs';

const SERVER = fileURLToPath(new URL('./server.mjs', import.meta.url));

/** @param {string[]} args */
function runServer(args) {
  return spawn(process.execPath, [SERVER, ...args], { stdio: ['ignore', 'pipe', 'pipe'] });
}

describe('command line', () => {
  test('prints the ready line, then serves until stopped', async () => {
    const child = runServer(['--port', '0', '--host', '127.0.0.1']);
    try {
      const lines = createInterface({ input: child.stdout });
      const [line] = await once(lines, 'line');
      const match = /^stand-in listening on (http:\/\/127\.0\.0\.1:\d+)$/.exec(line);
      assert.ok(match, line);
      const response = await fetch(`${match[1]}/api/get_user_upload_info`);
      assert.equal((await response.json()).status, 200);
    } finally {
      child.kill('SIGTERM');
    }
    const [code] = await once(child, 'exit');
    assert.equal(code, 0);
  });

  for (const args of [['--port', '99999'], ['--host', '0.0.0.0'], ['--bogus']]) {
    test(`${args.join(' ')} exits with status 2 and a usage text`, async () => {
      const child = runServer(args);
      let stderr = '';
      child.stderr.on('data', (chunk) => (stderr += chunk));
      const [code] = await once(child, 'exit');
      assert.equal(code, 2);
      assert.match(stderr, /usage: node tools\/stand-in\/server\.mjs/);
    });
  }
});

describe('parseCommandLine', () => {
  test('defaults to 127.0.0.1:8787 with no extra origins', () => {
    assert.deepEqual(parseCommandLine([]), {
      ok: true,
      value: {
        port: 8787,
        host: '127.0.0.1',
        imageHost: undefined,
        imagePort: undefined,
        allowOrigins: [],
        verbose: false,
      },
    });
  });

  test('takes every option, repeated origins included', () => {
    const parsed = parseCommandLine([
      '--port=0',
      '--host=::1',
      '--image-port',
      '8788',
      '--image-host',
      'http://127.0.0.1:8788',
      '--allow-origin',
      'http://a.test',
      '--allow-origin',
      'http://b.test',
      '--verbose',
    ]);
    assert.deepEqual(parsed, {
      ok: true,
      value: {
        port: 0,
        host: '::1',
        imageHost: 'http://127.0.0.1:8788',
        imagePort: 8788,
        allowOrigins: ['http://a.test', 'http://b.test'],
        verbose: true,
      },
    });
  });

  for (const args of [
    ['--port', '-1'],
    ['--port', '1e3'],
    ['--image-port', '65536'],
    ['--host', '192.168.1.2'],
    ['--image-host', 'http://127.0.0.1:8788/images'],
    ['--image-host', 'ftp://x'],
  ]) {
    test(`${args.join(' ')} is refused`, () => {
      assert.equal(parseCommandLine(args).ok, false);
    });
  }
});
