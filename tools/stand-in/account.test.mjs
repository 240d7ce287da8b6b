import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { solidPng } from './png.mjs';
import { getJson, login, postForm, postJson, uploadFile, useStandIn } from './test-support.mjs';

const service = useStandIn();

describe('upload information', () => {
  test('a guest gets guest limits and no storage figures', async () => {
    const { status, body } = await getJson(service.url, '/api/get_user_upload_info');
    assert.equal(status, 200);
    assert.equal(body.status, 200);
    assert.equal(body.user.logged_in, false);
    assert.equal(body.user.is_premium, false);
    assert.deepEqual(body.upload.limits, { maxfilesize: 1, maxuploads: 5 });
  });

  for (const { username, password, premium } of [
    { username: 'demo', password: 'demo123', premium: false },
    { username: 'premium', password: 'premium123', premium: true },
  ]) {
    test(`${username} gets per-user limits with storage figures`, async () => {
      const token = await login(service.url, username, password);
      const { body } = await getJson(service.url, '/api/get_user_upload_info', token);
      assert.equal(body.status, 200);
      assert.equal(body.user.logged_in, true);
      assert.equal(body.user.is_premium, premium);
      assert.equal(body.user.username, username);
      const { storagelimit, storageleft, maxfilesize, maxuploads } = body.upload.limits;
      assert.ok(maxfilesize > 1 && maxuploads > 5);
      assert.ok(storagelimit > storageleft && storageleft > 0);
    });
  }

  test('storage left shrinks by the bytes uploaded and grows back on delete', async () => {
    const token = await login(service.url, 'demo', 'demo123');
    const leftNow = async () =>
      (await getJson(service.url, '/api/get_user_upload_info', token)).body.upload.limits
        .storageleft;
    const before = await leftNow();
    const bytes = solidPng(40, 40, [1, 2, 3]);
    const uploaded = await uploadFile(service.url, { token, file: { name: 'a.png', bytes } });
    assert.equal(await leftNow(), before - bytes.length);
    await postForm(
      service.url,
      `/api/delete?id=${uploaded.body.files.id}&client=linux`,
      'ref=android_app&confirm=yes',
      token,
    );
    assert.equal(await leftNow(), before);
  });

  for (const { label, headers } of [
    { label: 'an unknown token', headers: { 'User-Token': 'not-a-session' } },
    { label: 'an empty token', headers: { 'User-Token': '' } },
  ]) {
    test(`${label} answers status 200 with logged_in false`, async () => {
      const response = await fetch(`${service.url}/api/get_user_upload_info`, { headers });
      const body = await response.json();
      assert.equal(body.status, 200);
      assert.equal(body.user.logged_in, false);
      assert.equal(body.upload.limits.storagelimit, undefined);
    });
  }

  test('an expired session reads as logged out; other sessions of the user stay', async () => {
    const first = await login(service.url, 'demo', 'demo123');
    const second = await login(service.url, 'demo', 'demo123');
    await postJson(service.url, '/__expire', { token: first });
    const loggedIn = async (/** @type {string} */ token) =>
      (await getJson(service.url, '/api/get_user_upload_info', token)).body.user.logged_in;
    assert.equal(await loggedIn(first), false);
    assert.equal(await loggedIn(second), true);
  });

  test('a limit override changes the answer', async () => {
    await postJson(service.url, '/__config', {
      limits: { demo: { maxfilesize: 2, maxuploads: 3, storagelimit: 2048 } },
    });
    const token = await login(service.url, 'demo', 'demo123');
    const { body } = await getJson(service.url, '/api/get_user_upload_info', token);
    const seededBytes = 2048 - body.upload.limits.storageleft;
    assert.ok(seededBytes > 0);
    assert.deepEqual(body.upload.limits, {
      maxfilesize: 2,
      maxuploads: 3,
      storagelimit: 2048,
      storageleft: 2048 - seededBytes,
    });
  });

  test('storage left never goes below zero', async () => {
    await postJson(service.url, '/__config', { limits: { demo: { storagelimit: 10 } } });
    const token = await login(service.url, 'demo', 'demo123');
    const { body } = await getJson(service.url, '/api/get_user_upload_info', token);
    assert.equal(body.upload.limits.storageleft, 0);
  });
});

describe('login', () => {
  /** @param {string} form */
  const loginWith = (form) => postForm(service.url, '/login?json&app', form);

  const cases = [
    { label: 'right password', form: 'username=demo&password=demo123', code: '0' },
    { label: 'name in capitals', form: 'username=DEMO&password=demo123', code: '0' },
    { label: 'wrong password', form: 'username=demo&password=nope', code: '2', response: '' },
    { label: 'password in other case', form: 'username=demo&password=DEMO123', code: '2' },
    { label: 'unknown user', form: 'username=nobody&password=x', code: '1' },
    { label: 'empty password', form: 'username=demo&password=', code: '3' },
    { label: 'no fields', form: '', code: '3' },
    { label: 'name with trailing space', form: 'username=demo+&password=demo123', code: '1' },
  ];
  for (const { label, form, code, response } of cases) {
    test(`${label} answers code "${code}"`, async () => {
      const { body } = await loginWith(form);
      assert.equal(body.code, code);
      assert.equal(typeof body.response, 'string');
      if (response !== undefined) assert.equal(body.response, response);
      if (code === '0') {
        assert.equal(body.app.username, 'demo');
        assert.equal(body.app.id, 1);
        assert.match(body.app.token, /^[0-9a-f]{48}$/);
      } else {
        assert.equal(body.app, undefined);
        if (code !== '2') assert.notEqual(body.response, '');
      }
    });
  }

  test('the wrong-password text can be set per test', async () => {
    await postJson(service.url, '/__config', { wrongPasswordResponse: 'Invalid login' });
    const { body } = await loginWith('username=demo&password=nope');
    assert.deepEqual(body, { code: '2', response: 'Invalid login' });
  });

  test('every login gets a fresh token', async () => {
    const a = await login(service.url, 'demo', 'demo123');
    const b = await login(service.url, 'demo', 'demo123');
    assert.notEqual(a, b);
  });

  test('the request log keeps the form body exactly as sent', async () => {
    await loginWith('username=a+b%26c&password=x');
    const log = (await getJson(service.url, '/__log')).body;
    assert.equal(log.at(-1).body, 'username=a+b%26c&password=x');
  });

  test('without the json key the answer is not JSON', async () => {
    const response = await fetch(`${service.url}/login`, {
      method: 'POST',
      body: 'username=demo&password=demo123',
    });
    assert.match(response.headers.get('content-type') ?? '', /^text\/html/);
  });
});

describe('other service pages', () => {
  test('the version report gets a small JSON answer', async () => {
    const { body } = await getJson(
      service.url,
      '/api/desktop_vercheck?os=linux&v=1.0.0&app=desktop',
    );
    assert.equal(body.success, true);
    assert.equal(body.os, 'linux');
    assert.equal(body.v, '1.0.0');
  });

  test('the registration page is HTML and shows the logo from the image host', async () => {
    const response = await fetch(`${service.url}/register`);
    assert.equal(response.status, 200);
    assert.match(response.headers.get('content-type') ?? '', /^text\/html/);
    assert.ok(
      (await response.text()).includes(`${service.imageHostUrl}/resources/images/logo.png`),
    );
  });

  test('the logo is a PNG', async () => {
    const response = await fetch(`${service.url}/resources/images/logo.png`);
    assert.equal(response.headers.get('content-type'), 'image/png');
    const bytes = Buffer.from(await response.arrayBuffer());
    assert.equal(bytes.subarray(1, 4).toString('ascii'), 'PNG');
  });

  test('the updater hears that nothing is newer', async () => {
    const response = await fetch(`${service.url}/desktop/update/linux/x86_64/1.0.0`);
    assert.equal(response.status, 204);
  });

  test('an offered update names its package, which downloads as offered', async () => {
    const offered = await postJson(service.url, '/__update', {
      version: '1.1.0',
      notes: 'Faster uploads',
      signature: 'untrusted comment: x',
      package: Buffer.from('package bytes').toString('base64'),
      fileName: 'tavrin-desktop_1.1.0',
    });
    assert.equal(offered.status, 200);
    const answer = await getJson(service.url, '/desktop/update/linux/x86_64/1.0.0');
    assert.deepEqual(answer, {
      status: 200,
      body: {
        version: '1.1.0',
        notes: 'Faster uploads',
        url: `${service.url}/desktop/package/tavrin-desktop_1.1.0`,
        signature: 'untrusted comment: x',
      },
    });
    const download = await fetch(answer.body.url);
    assert.equal(Buffer.from(await download.arrayBuffer()).toString(), 'package bytes');
    assert.equal((await fetch(`${service.url}/desktop/package/other`)).status, 404);

    await postJson(service.url, '/__update', {});
    const withdrawn = await fetch(`${service.url}/desktop/update/linux/x86_64/1.0.0`);
    assert.equal(withdrawn.status, 204);
  });

  test('an offer without a signature leaves the key out; a bad offer is refused', async () => {
    await postJson(service.url, '/__update', { version: '2.0.0', package: '' });
    const answer = await getJson(service.url, '/desktop/update/linux/x86_64/1.0.0');
    assert.equal('signature' in answer.body, false);
    for (const [body, error] of [
      [{ package: '' }, 'version must be a text'],
      [{ version: '2.0.0', package: '!!' }, 'package must be Base64 text'],
      [{ version: '2.0.0', package: '', fileName: '../x' }, 'fileName must be a plain file name'],
      [{ version: '2.0.0', package: '', signature: 3 }, 'signature must be a text or left out'],
    ]) {
      assert.deepEqual(await postJson(service.url, '/__update', body), {
        status: 400,
        body: { ok: false, error },
      });
    }
  });

  test('unknown API paths and wrong methods answer in the service JSON style', async () => {
    const missing = await fetch(`${service.url}/api/nothing`);
    assert.equal(missing.status, 404);
    assert.equal((await missing.json()).success, false);
    const wrongMethod = await fetch(`${service.url}/api/myimages`, { method: 'POST' });
    assert.equal(wrongMethod.status, 405);
    assert.equal(wrongMethod.headers.get('allow'), 'GET');
  });
});
