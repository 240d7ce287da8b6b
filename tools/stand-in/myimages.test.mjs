import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { solidPng } from './png.mjs';
import { getJson, login, postForm, standInState, uploadFile, useStandIn } from './test-support.mjs';

const service = useStandIn();
/** @type {string} */
let demo;
beforeEach(async () => {
  demo = await login(service.url, 'demo', 'demo123');
});

/** @param {{ data: { name: string }[] }} body */
const namesOf = (body) => body.data.map((image) => image.name);

/**
 * @param {string | number} id
 * @param {string} token
 * @param {string} [form]
 */
const remove = (id, token, form = 'ref=android_app&confirm=yes') =>
  postForm(service.url, `/api/delete?id=${id}&client=linux`, form, token);

describe('my images list', () => {
  test('lists the newest first with every field the views need', async () => {
    const uploaded = await uploadFile(service.url, {
      token: demo,
      file: { name: 'Newest shot.png', bytes: solidPng(3, 3, [1, 1, 1]) },
    });
    const { body } = await getJson(
      service.url,
      '/api/myimages?action=list&pagenum=1&limit=20&sort=uploaded&order=desc',
      demo,
    );
    assert.equal(body.success, true);
    assert.deepEqual(namesOf(body), [
      uploaded.body.files.name,
      'demo005',
      'demo004',
      'demo003',
      'demo002',
      'demo001',
    ]);
    const [newest] = body.data;
    assert.equal(newest.title, 'Newest shot');
    assert.equal(newest.id, uploaded.body.files.id);
    assert.equal(newest.full_url, uploaded.body.files.url);
    assert.equal(newest.thumbnail, uploaded.body.files.thumbnail_url);
    assert.equal(newest.view_url, uploaded.body.files.view_url);
    assert.match(newest.size_formatted, /^\d+ B$/);
    assert.deepEqual(body.pagination, { total_pages: 1, current_page: 1, total: 6, limit: 20 });
  });

  const pages = [
    { query: 'pagenum=1&limit=2', names: ['demo005', 'demo004'], totalPages: 3 },
    { query: 'pagenum=3&limit=2', names: ['demo001'], totalPages: 3 },
    { query: 'pagenum=9&limit=2', names: [], totalPages: 3 },
    {
      query: 'pagenum=0&limit=abc',
      names: ['demo005', 'demo004', 'demo003', 'demo002', 'demo001'],
      totalPages: 1,
    },
    { query: 'limit=2&order=asc', names: ['demo001', 'demo002'], totalPages: 3 },
    { query: 'sort=title&order=asc&limit=2', names: ['demo003', 'demo002'], totalPages: 3 },
  ];
  for (const { query, names, totalPages } of pages) {
    test(`${query} gives ${names.length} images of ${totalPages} pages`, async () => {
      const { body } = await getJson(service.url, `/api/myimages?action=list&${query}`, demo);
      assert.deepEqual(namesOf(body), names);
      assert.equal(body.pagination.total_pages, totalPages);
    });
  }

  test('a user with no images gets one empty page', async () => {
    const premium = await login(service.url, 'premium', 'premium123');
    await remove(5005, premium);
    const { body } = await getJson(service.url, '/api/myimages?action=list', premium);
    assert.deepEqual(body.data, []);
    assert.equal(body.pagination.total_pages, 1);
  });
});

describe('my images search', () => {
  const searches = [
    { query: 'BEACH', names: ['demo003'] },
    { query: 'a', limit: 2, names: ['demo005', 'demo004'] },
    { query: 'over+the', names: ['demo001'] },
    { query: 'portrait', names: [] },
  ];
  for (const { query, limit = 20, names } of searches) {
    test(`"${query}" finds ${names.length} of the user's images`, async () => {
      const { body } = await getJson(
        service.url,
        `/api/myimages?action=search&query=${query}&limit=${limit}`,
        demo,
      );
      assert.equal(body.success, true);
      assert.deepEqual(namesOf(body), names);
    });
  }

  test('a blank query fails', async () => {
    const { body } = await getJson(service.url, '/api/myimages?action=search&query=+', demo);
    assert.equal(body.success, false);
  });
});

describe('delete', () => {
  test("the owner's delete removes the image, its files and its album places", async () => {
    const { body } = await remove(5000, demo);
    assert.deepEqual(body, { success: true });
    const state = await standInState(service.url);
    assert.ok(!state.images.some((/** @type {{ name: string }} */ i) => i.name === 'demo001'));
    assert.ok(
      !state.albums.some((/** @type {{ images: string[] }} */ a) => a.images.includes('demo001')),
    );
    const file = await fetch(`${service.url}/images/demo001.png`);
    assert.equal(file.status, 404);
    const again = await remove(5000, demo);
    assert.equal(again.body.success, false);
  });

  const refused = [
    { label: "another user's image", id: '5005', form: 'ref=android_app&confirm=yes' },
    { label: 'an unknown id', id: '1', form: 'ref=android_app&confirm=yes' },
    {
      label: 'the image name instead of its id',
      id: 'demo001',
      form: 'ref=android_app&confirm=yes',
    },
    { label: 'no confirmation', id: '5000', form: 'ref=android_app' },
  ];
  for (const { label, id, form } of refused) {
    test(`${label} is not deleted`, async () => {
      const { body } = await remove(id, demo, form);
      assert.equal(body.success, false);
      assert.equal((await standInState(service.url)).images.length, 6);
    });
  }
});

describe('endpoints that need a session', () => {
  const requests = [
    { method: 'GET', path: '/api/album?action=list' },
    { method: 'GET', path: '/api/album?id=101&mode=view' },
    { method: 'POST', path: '/api/album', body: '{"action":"create_album","title":"X"}' },
    { method: 'GET', path: '/api/myimages?action=list' },
    { method: 'GET', path: '/api/myimages?action=search&query=a' },
    {
      method: 'POST',
      path: '/api/delete?id=5000&client=linux',
      body: 'ref=android_app&confirm=yes',
    },
  ];
  for (const { method, path, body } of requests) {
    for (const [label, token] of [
      ['no token', undefined],
      ['an expired token', 'expired'],
    ]) {
      test(`${method} ${path} with ${label} answers JSON success false`, async () => {
        /** @type {Record<string, string>} */
        const headers = {};
        if (token === 'expired') {
          headers['User-Token'] = demo;
          await fetch(`${service.url}/__expire`, {
            method: 'POST',
            body: JSON.stringify({ username: 'demo' }),
          });
        }
        const response = await fetch(service.url + path, { method, headers, body });
        assert.equal(response.status, 401);
        const answer = await response.json();
        assert.equal(answer.success, false);
        assert.notEqual(answer.error, '');
        const state = await standInState(service.url);
        assert.equal(state.images.length, 6);
        assert.equal(state.albums.length, 4);
      });
    }
  }
});
