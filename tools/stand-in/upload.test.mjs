import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { solidPng } from './png.mjs';
import { startStandIn } from './server.mjs';
import { getJson, login, postJson, standInState, uploadFile, useStandIn } from './test-support.mjs';

const service = useStandIn();
const MIB = 1024 * 1024;
const png = solidPng(8, 8, [10, 200, 30]);

/**
 * @param {{ images: { name: string, owner: string | null }[],
 *   albums: { id: number, images: string[] }[] }} state
 * @param {number} albumId
 */
const albumImages = (state, albumId) => state.albums.find((a) => a.id === albumId)?.images;

describe('upload', () => {
  test('a guest upload answers links that serve the stored bytes', async () => {
    const { body } = await uploadFile(service.url, { file: { name: 'Green.png', bytes: png } });
    const { files } = body;
    assert.equal(files.code, 200);
    assert.match(files.name, /^[A-Za-z0-9]{7}$/);
    assert.equal(files.url, `${service.imageHostUrl}/images/${files.name}.png`);
    assert.equal(files.thumbnail_url, `${service.imageHostUrl}/images/${files.name}.th.png`);
    assert.equal(files.view_url, `${service.url}/image/${files.name}`);
    for (const link of [files.url, files.thumbnail_url]) {
      const response = await fetch(link);
      assert.equal(response.headers.get('content-type'), 'image/png');
      assert.deepEqual(Buffer.from(await response.arrayBuffer()), png);
    }
    const page = await fetch(files.view_url);
    assert.ok((await page.text()).includes(files.url));
    const stored = (await standInState(service.url)).images.find(
      (/** @type {{ name: string }} */ i) => i.name === files.name,
    );
    assert.equal(stored.owner, null);
    assert.equal(stored.title, 'Green');
  });

  for (const { name, type } of [
    { name: 'photo.JPG', type: 'image/jpeg' },
    { name: 'anim.gif', type: 'image/gif' },
    { name: 'favicon.ico', type: 'image/x-icon' },
    { name: 'pic.webp', type: 'image/webp' },
    { name: 'gif', type: 'image/gif' },
  ]) {
    test(`${name} is served as ${type}`, async () => {
      const { body } = await uploadFile(service.url, { file: { name, bytes: png } });
      assert.equal(body.files.code, 200);
      const response = await fetch(body.files.url);
      assert.equal(response.headers.get('content-type'), type);
    });
  }

  test('a file name outside ASCII is read as UTF-8, in the title and the request log', async () => {
    const name = 'Straße am Meer – Café 01.jpg';
    const { body } = await uploadFile(service.url, { file: { name, bytes: png } });
    assert.equal(body.files.code, 200);
    const state = await standInState(service.url);
    const stored = state.images.find(
      (/** @type {{ name: string }} */ i) => i.name === body.files.name,
    );
    assert.equal(stored.title, 'Straße am Meer – Café 01');
    const uploads = (await getJson(service.url, '/__log')).body.filter(
      (/** @type {{ path: string }} */ e) => e.path === '/api/upload/file/json/',
    );
    assert.equal(uploads.at(-1).parts[0].filename, name);
  });

  const refusals = [
    { label: 'a text file', name: 'notes.txt', size: 10, status: /Invalid file type/ },
    { label: 'a name without a dot', name: 'README', size: 10, status: /Invalid file type/ },
    { label: 'an empty file', name: 'empty.png', size: 0, status: /empty/ },
    { label: 'a guest file one byte over 1 MB', name: 'big.png', size: MIB + 1, status: /1 MB/ },
  ];
  for (const { label, name, size, status } of refusals) {
    test(`${label} is refused with code 400 and a reason`, async () => {
      const { body } = await uploadFile(service.url, {
        file: { name, bytes: new Uint8Array(size) },
      });
      assert.equal(body.files.code, 400);
      assert.match(body.files.status, status);
      assert.equal((await standInState(service.url)).images.length, 6);
    });
  }

  test('a guest file of exactly 1 MB is accepted', async () => {
    const { body } = await uploadFile(service.url, {
      file: { name: 'edge.png', bytes: new Uint8Array(MIB) },
    });
    assert.equal(body.files.code, 200);
  });

  test('a logged-in user may send more than the guest limit', async () => {
    const token = await login(service.url, 'demo', 'demo123');
    const { body } = await uploadFile(service.url, {
      token,
      file: { name: 'big.png', bytes: new Uint8Array(2 * MIB) },
    });
    assert.equal(body.files.code, 200);
  });

  test('a file larger than the storage left is refused', async () => {
    await postJson(service.url, '/__config', { limits: { demo: { storagelimit: 1000 } } });
    const token = await login(service.url, 'demo', 'demo123');
    const { body } = await uploadFile(service.url, {
      token,
      file: { name: 'big.png', bytes: new Uint8Array(1000) },
    });
    assert.equal(body.files.code, 400);
    assert.match(body.files.status, /storage/i);
  });

  test('a form without a file part is refused', async () => {
    const form = new FormData();
    form.append('albumid', '101');
    const response = await fetch(`${service.url}/api/upload/file/json/?reply=json&client=linux`, {
      method: 'POST',
      body: form,
    });
    const body = await response.json();
    assert.equal(body.files.code, 400);
    assert.match(body.files.status, /No file/);
  });

  test('a body that is not multipart is refused as a failed upload', async () => {
    const response = await fetch(`${service.url}/api/upload/file/json/?reply=json`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: '{}',
    });
    assert.equal((await response.json()).files.code, 400);
  });

  // As when the sender stops in the middle of a file: the parser fails the file's own stream too.
  test('a form that ends inside its file part is refused, and the service goes on', async () => {
    const boundary = 'cut-short';
    const response = await fetch(`${service.url}/api/upload/file/json/?reply=json`, {
      method: 'POST',
      headers: { 'Content-Type': `multipart/form-data; boundary=${boundary}` },
      body:
        `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="a.png"\r\n` +
        'Content-Type: image/png\r\n\r\nthe first bytes of a picture',
    });
    const body = await response.json();
    assert.equal(body.files.code, 400);
    assert.match(body.files.status, /Unexpected end of form/);
    const { body: later } = await uploadFile(service.url, { file: { name: 'b.png', bytes: png } });
    assert.equal(later.files.code, 200);
  });

  test('a token the service does not know is refused, not taken as a guest', async () => {
    const { body } = await uploadFile(service.url, {
      token: 'stale',
      file: { name: 'a.png', bytes: png },
    });
    assert.equal(body.files.code, 401);
    assert.notEqual(body.files.status, '');
  });
});

describe('upload into an album', () => {
  for (const { label, albumId } of [
    { label: 'an album', albumId: 101 },
    { label: 'a folder', albumId: 102 },
  ]) {
    test(`an albumid naming ${label} of the user adds the image to it`, async () => {
      const token = await login(service.url, 'demo', 'demo123');
      const { body } = await uploadFile(service.url, {
        token,
        albumId: String(albumId),
        file: { name: 'into.png', bytes: png },
      });
      assert.equal(body.files.code, 200);
      const images = albumImages(await standInState(service.url), albumId);
      assert.equal(images?.at(-1), body.files.name);
    });
  }

  const ignored = [
    { label: "another user's album", username: 'premium', password: 'premium123', id: '101' },
    { label: 'an unknown album', username: 'demo', password: 'demo123', id: '999' },
    { label: 'a guest', username: '', password: '', id: '101' },
  ];
  for (const { label, username, password, id } of ignored) {
    test(`the image is stored but not filed for ${label}`, async () => {
      const token = username ? await login(service.url, username, password) : '';
      const { body } = await uploadFile(service.url, {
        token,
        albumId: id,
        file: { name: 'x.png', bytes: png },
      });
      assert.equal(body.files.code, 200);
      const state = await standInState(service.url);
      assert.ok(
        state.albums.every(
          (/** @type {{ images: string[] }} */ a) => !a.images.includes(body.files.name),
        ),
      );
    });
  }

  test('the request log shows the parts in the order sent', async () => {
    const token = await login(service.url, 'demo', 'demo123');
    await uploadFile(service.url, { token, file: { name: 'a.png', bytes: png } });
    await uploadFile(service.url, { token, albumId: '101', file: { name: 'b.png', bytes: png } });
    const uploads = (await getJson(service.url, '/__log')).body.filter(
      (/** @type {{ path: string }} */ e) => e.path === '/api/upload/file/json/',
    );
    assert.deepEqual(
      uploads.map((/** @type {{ parts: { name: string }[] }} */ e) => e.parts.map((p) => p.name)),
      [['file'], ['file', 'albumid']],
    );
    assert.equal(uploads[1].parts[0].filename, 'b.png');
    assert.equal(uploads[1].parts[0].size, png.length);
    assert.equal(uploads[1].parts[1].value, '101');
    assert.equal(uploads[1].query, 'reply=json&client=linux');
  });
});

describe('a separate image host', () => {
  test('links use the image listener, which serves the images', async () => {
    const split = await startStandIn({ imagePort: 0, print: () => {} });
    try {
      assert.notEqual(split.imageHostUrl, split.url);
      const { body } = await uploadFile(split.url, { file: { name: 'a.png', bytes: png } });
      assert.ok(body.files.url.startsWith(`${split.imageHostUrl}/images/`));
      assert.ok(body.files.view_url.startsWith(`${split.url}/image/`));
      const image = await fetch(body.files.url);
      assert.equal(image.status, 200);
    } finally {
      await split.close();
    }
  });

  test('a public image-host origin is written into every image link', async () => {
    const split = await startStandIn({ imageHost: 'http://images.test:9000/', print: () => {} });
    try {
      const token = await login(split.url, 'demo', 'demo123');
      const { body } = await getJson(split.url, '/api/myimages?action=list', token);
      for (const image of body.data) {
        assert.ok(image.full_url.startsWith('http://images.test:9000/images/'));
        assert.ok(image.thumbnail.startsWith('http://images.test:9000/images/'));
        assert.ok(image.view_url.startsWith(`${split.url}/image/`));
      }
    } finally {
      await split.close();
    }
  });
});
