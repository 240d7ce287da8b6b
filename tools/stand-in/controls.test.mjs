import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { solidPng } from './png.mjs';
import { startStandIn } from './server.mjs';
import { getJson, login, postJson, standInState, uploadFile, useStandIn } from './test-support.mjs';

const service = useStandIn({ allowOrigins: ['http://127.0.0.1:5173/'] });

/**
 * @param {string} path
 * @param {string} origin
 */
const preflight = (path, origin) =>
  fetch(service.url + path, {
    method: 'OPTIONS',
    headers: {
      Origin: origin,
      'Access-Control-Request-Method': 'POST',
      'Access-Control-Request-Headers': 'user-token,content-type',
    },
  });

/** @param {unknown} rule */
const misbehave = (rule) => postJson(service.url, '/__misbehave', rule);

describe('CORS', () => {
  for (const origin of ['tavrin://localhost', 'http://localhost:1420', 'http://127.0.0.1:5173']) {
    test(`${origin} passes the preflight and may read answers`, async () => {
      const answer = await preflight('/api/album', origin);
      assert.equal(answer.status, 204);
      assert.equal(answer.headers.get('access-control-allow-origin'), origin);
      assert.match(answer.headers.get('access-control-allow-methods') ?? '', /GET, POST/);
      assert.match(
        answer.headers.get('access-control-allow-headers') ?? '',
        /User-Token, Content-Type/,
      );
      assert.ok(Number(answer.headers.get('access-control-max-age')) > 0);
      const get = await fetch(`${service.url}/api/get_user_upload_info`, {
        headers: { Origin: origin },
      });
      assert.equal(get.headers.get('access-control-allow-origin'), origin);
    });
  }

  for (const origin of ['http://evil.test', 'tavrin://other', 'null']) {
    test(`${origin} gets no CORS grant`, async () => {
      const answer = await preflight('/api/album', origin);
      assert.equal(answer.headers.get('access-control-allow-origin'), null);
      const get = await fetch(`${service.url}/api/get_user_upload_info`, {
        headers: { Origin: origin },
      });
      assert.equal(get.headers.get('access-control-allow-origin'), null);
    });
  }
});

describe('misbehave', () => {
  test('html502 on a prefix answers a long HTML page there, with CORS, and nowhere else', async () => {
    await misbehave({ mode: 'html502', paths: ['/api/upload'] });
    const upload = await fetch(`${service.url}/api/upload/file/json/?reply=json&client=linux`, {
      method: 'POST',
      headers: { Origin: 'tavrin://localhost' },
      body: (() => {
        const form = new FormData();
        form.append('file', new Blob([new Uint8Array(256 * 1024)]), 'big.png');
        return form;
      })(),
    });
    assert.equal(upload.status, 502);
    assert.match(upload.headers.get('content-type') ?? '', /^text\/html/);
    assert.equal(upload.headers.get('access-control-allow-origin'), 'tavrin://localhost');
    const text = await upload.text();
    assert.ok(text.length > 2000);
    assert.throws(() => JSON.parse(text));
    assert.equal((await preflight('/api/upload/file/json/', 'tavrin://localhost')).status, 204);
    assert.equal((await getJson(service.url, '/api/get_user_upload_info')).status, 200);
    assert.equal((await standInState(service.url)).images.length, 6, 'nothing was stored');
  });

  test('html502 without prefixes hits every service path but not the controls', async () => {
    await misbehave({ mode: 'html502' });
    for (const path of ['/api/get_user_upload_info', '/register', '/resources/images/logo.png']) {
      assert.equal((await fetch(service.url + path)).status, 502, path);
    }
    assert.equal((await fetch(`${service.url}/__state`)).status, 200);
  });

  test('silent holds the request open without answering; normal answers again', async () => {
    await misbehave({ mode: 'silent', paths: ['/api/myimages', '/api/upload'] });
    await assert.rejects(
      fetch(`${service.url}/api/myimages?action=list`, { signal: AbortSignal.timeout(300) }),
      { name: 'TimeoutError' },
    );
    await assert.rejects(
      uploadFileWithin(300),
      { name: 'TimeoutError' },
      'the upload body is taken in full, so the client sees no reset',
    );
    assert.equal((await getJson(service.url, '/api/get_user_upload_info')).status, 200);
    await misbehave({ mode: 'normal' });
    const token = await login(service.url, 'demo', 'demo123');
    assert.equal(
      (await getJson(service.url, '/api/myimages?action=list', token)).body.success,
      true,
    );
  });

  test('slow holds each matching request for the delay, then answers it as usual', async () => {
    const { body } = await misbehave({ mode: 'slow', delayMs: 1500, paths: ['/api/upload'] });
    assert.deepEqual(body, { ok: true, mode: 'slow', paths: ['/api/upload'], delayMs: 1500 });
    const token = await login(service.url, 'demo', 'demo123');
    let settled = false;
    const upload = uploadFile(service.url, {
      token,
      file: { name: 'late.png', bytes: solidPng(4, 4, [1, 2, 3]) },
    }).finally(() => (settled = true));
    const stored = async () =>
      (await standInState(service.url)).images.some(
        (/** @type {{ title: string }} */ image) => image.title === 'late',
      );
    assert.equal((await getJson(service.url, '/api/get_user_upload_info', token)).status, 200);
    assert.equal(settled, false, 'an unmatched path answers while the upload is held');
    assert.equal(await stored(), false);
    assert.equal((await upload).body.files.code, 200);
    assert.equal(await stored(), true);
  });

  test('reset goes back to normal answers', async () => {
    await misbehave({ mode: 'html502' });
    await fetch(`${service.url}/__reset`, { method: 'POST' });
    assert.equal((await fetch(`${service.url}/api/get_user_upload_info`)).status, 200);
  });

  for (const rule of [
    { mode: 'flaky' },
    { mode: 'silent', paths: ['api'] },
    { mode: 'html502', paths: '/api' },
    { mode: 'slow' },
    { mode: 'slow', delayMs: 0 },
    { mode: 'slow', delayMs: 2.5 },
    { mode: 'slow', delayMs: 60_001 },
    { mode: 'html502', delayMs: 100 },
  ]) {
    test(`${JSON.stringify(rule)} is refused`, async () => {
      const { status, body } = await misbehave(rule);
      assert.equal(status, 400);
      assert.equal(body.ok, false);
    });
  }

  test('closing the stand-in ends connections it holds unanswered', async () => {
    const own = await startStandIn({ print: () => {} });
    await fetch(`${own.url}/__misbehave`, { method: 'POST', body: '{"mode":"silent"}' });
    const pending = fetch(`${own.url}/api/get_user_upload_info`).catch((error) => error);
    await new Promise((resolve) => setTimeout(resolve, 100));
    await own.close();
    assert.ok((await pending) instanceof Error);
  });
});

/** @param {number} ms */
function uploadFileWithin(ms) {
  const form = new FormData();
  form.append('file', new Blob([new Uint8Array(512 * 1024)]), 'a.png');
  return fetch(`${service.url}/api/upload/file/json/?reply=json`, {
    method: 'POST',
    body: form,
    signal: AbortSignal.timeout(ms),
  });
}

describe('request log', () => {
  test('records each service request with its token presence, but not the controls', async () => {
    await fetch(`${service.url}/api/get_user_upload_info`);
    await fetch(`${service.url}/api/get_user_upload_info`, { headers: { 'User-Token': '' } });
    await fetch(`${service.url}/api/get_user_upload_info`, { headers: { 'User-Token': 'abc' } });
    await preflight('/api/album', 'tavrin://localhost');
    await standInState(service.url);
    const log = (await getJson(service.url, '/__log')).body;
    assert.deepEqual(
      log.map((/** @type {Record<string, unknown>} */ e) => [
        e.method,
        e.path,
        e.hasUserToken,
        e.userToken,
      ]),
      [
        ['GET', '/api/get_user_upload_info', false, null],
        ['GET', '/api/get_user_upload_info', true, ''],
        ['GET', '/api/get_user_upload_info', true, 'abc'],
        ['OPTIONS', '/api/album', false, null],
      ],
    );
    assert.equal(log[3].headers.origin, 'tavrin://localhost');
  });

  test('keeps JSON bodies as sent and starts empty after a reset', async () => {
    const token = await login(service.url, 'demo', 'demo123');
    await postJson(service.url, '/api/album', { action: 'create_album', title: 'T' }, token);
    const log = (await getJson(service.url, '/__log')).body;
    assert.equal(log.at(-1).body, '{"action":"create_album","title":"T"}');
    assert.equal(log.at(-1).headers['content-type'], 'application/json');
    await fetch(`${service.url}/__reset`, { method: 'POST' });
    assert.deepEqual((await getJson(service.url, '/__log')).body, []);
  });
});

describe('state, reset and expiry controls', () => {
  test('reset brings back the seed and drops uploads, albums and sessions', async () => {
    const token = await login(service.url, 'demo', 'demo123');
    await uploadFile(service.url, {
      token,
      file: { name: 'a.png', bytes: solidPng(2, 2, [0, 0, 0]) },
    });
    await postJson(service.url, '/api/album', { action: 'create_album', title: 'New' }, token);
    await postJson(service.url, '/__config', { wrongPasswordResponse: 'x' });
    await fetch(`${service.url}/__reset`, { method: 'POST' });
    const state = await standInState(service.url);
    assert.equal(state.images.length, 6);
    assert.deepEqual(
      state.albums.map((/** @type {{ id: number }} */ a) => a.id),
      [101, 102, 103, 104],
    );
    assert.equal(state.config.wrongPasswordResponse, '');
    const info = await getJson(service.url, '/api/get_user_upload_info', token);
    assert.equal(info.body.user.logged_in, false);
  });

  test('expiring by user name ends every session of that user only', async () => {
    const demoA = await login(service.url, 'demo', 'demo123');
    const demoB = await login(service.url, 'demo', 'demo123');
    const premium = await login(service.url, 'premium', 'premium123');
    const { body } = await postJson(service.url, '/__expire', { username: 'demo' });
    assert.deepEqual(body, { ok: true, expired: 2 });
    const loggedIn = async (/** @type {string} */ token) =>
      (await getJson(service.url, '/api/get_user_upload_info', token)).body.user.logged_in;
    assert.deepEqual(
      [await loggedIn(demoA), await loggedIn(demoB), await loggedIn(premium)],
      [false, false, true],
    );
  });

  const badControls = [
    { path: '/__expire', body: {} },
    { path: '/__expire', body: 'not json' },
    { path: '/__config', body: { wrongPasswordResponse: 5 } },
    { path: '/__config', body: { limits: { demo: { maxfilesize: 0 } } } },
    { path: '/__config', body: { limits: { demo: { storagelimit: -1 } } } },
    { path: '/__config', body: { wrongPasswordResponse: 'ok', limits: [] } },
    { path: '/__nothing', body: {} },
  ];
  for (const { path, body } of badControls) {
    test(`${path} with ${JSON.stringify(body)} is refused and changes nothing`, async () => {
      const response = await fetch(service.url + path, {
        method: 'POST',
        body: typeof body === 'string' ? body : JSON.stringify(body),
      });
      assert.ok(response.status === 400 || response.status === 404);
      assert.equal((await response.json()).ok, false);
      const { config } = await standInState(service.url);
      assert.deepEqual(config, { wrongPasswordResponse: '', limits: {}, albumPageSize: null });
    });
  }
});

describe('verbose output', () => {
  test('prints method and path only, never tokens or passwords', async () => {
    /** @type {string[]} */
    const lines = [];
    const own = await startStandIn({ verbose: true, print: (line) => lines.push(line) });
    try {
      const token = await login(own.url, 'demo', 'demo123');
      await getJson(own.url, `/api/myimages?action=search&query=secret-word`, token);
      assert.deepEqual(lines, ['POST /login', 'GET /api/myimages']);
      assert.ok(lines.every((line) => !line.includes(token) && !line.includes('demo123')));
    } finally {
      await own.close();
    }
  });

  test('is silent by default', async () => {
    /** @type {string[]} */
    const lines = [];
    const own = await startStandIn({ print: (line) => lines.push(line) });
    await login(own.url, 'demo', 'demo123');
    await own.close();
    assert.deepEqual(lines, []);
  });
});

describe('seeding many images and large album pages', () => {
  test('seeds images into an album of the user; they list, page and reset away', async () => {
    const seeded = await postJson(service.url, '/__seed-images', {
      username: 'Demo',
      count: 30,
      albumId: 103,
    });
    assert.equal(seeded.status, 200);
    assert.equal(seeded.body.names.length, 30);
    const token = await login(service.url, 'demo', 'demo123');
    const album = await getJson(
      service.url,
      '/api/album?id=103&mode=view&pagenum=1&limit=50',
      token,
    );
    assert.deepEqual(
      album.body.data.images
        .map((/** @type {{ title: string }} */ image) => image.title)
        .slice(0, 2),
      ['Seeded image 0001', 'Seeded image 0002'],
    );
    const mine = await getJson(service.url, '/api/myimages?action=list&pagenum=2&limit=20', token);
    assert.equal(mine.body.pagination.total_pages, 2);
    assert.equal(mine.body.data.length, 15);
    const thumb = await fetch(album.body.data.images[0].thumbnail_url);
    assert.equal(thumb.headers.get('content-type'), 'image/png');
    await fetch(`${service.url}/__reset`, { method: 'POST' });
    assert.equal((await standInState(service.url)).images.length, 6);
  });

  test('albumPageSize answers album pages of that size whatever the limit asks', async () => {
    await postJson(service.url, '/__seed-images', { username: 'demo', count: 120, albumId: 101 });
    const token = await login(service.url, 'demo', 'demo123');
    const path = '/api/album?id=101&mode=view&pagenum=1&limit=50';
    assert.equal((await getJson(service.url, path, token)).body.data.images.length, 50);
    await postJson(service.url, '/__config', { albumPageSize: 1000 });
    assert.equal((await getJson(service.url, path, token)).body.data.images.length, 122);
    await postJson(service.url, '/__config', { albumPageSize: null });
    assert.equal((await getJson(service.url, path, token)).body.data.images.length, 50);
  });

  for (const { name, body, error } of [
    { name: 'an unknown user', body: { username: 'nobody', count: 1 }, error: /username/ },
    { name: 'a count of 0', body: { username: 'demo', count: 0 }, error: /count/ },
    { name: 'too many', body: { username: 'demo', count: 10_001 }, error: /count/ },
    {
      name: "another user's album",
      body: { username: 'demo', count: 1, albumId: 104 },
      error: /albumId/,
    },
  ]) {
    test(`refuses ${name} and stores nothing`, async () => {
      const answer = await postJson(service.url, '/__seed-images', body);
      assert.equal(answer.status, 400);
      assert.match(answer.body.error, error);
      assert.equal((await standInState(service.url)).images.length, 6);
    });
  }

  test('refuses an albumPageSize that is no whole number above 0', async () => {
    const answer = await postJson(service.url, '/__config', { albumPageSize: 0 });
    assert.equal(answer.status, 400);
    assert.match(answer.body.error, /albumPageSize/);
  });
});
