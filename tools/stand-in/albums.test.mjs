import assert from 'node:assert/strict';
import { beforeEach, describe, test } from 'node:test';
import { solidPng } from './png.mjs';
import { getJson, login, postJson, standInState, uploadFile, useStandIn } from './test-support.mjs';

const service = useStandIn();
/** @type {string} */
let demo;
beforeEach(async () => {
  demo = await login(service.url, 'demo', 'demo123');
});

/**
 * @param {string | number} id
 * @param {string} [extra]
 */
const view = (id, extra = '') =>
  getJson(service.url, `/api/album?id=${id}&mode=view${extra}`, demo);

describe('album list', () => {
  test('lists only the top-level albums of the user', async () => {
    const { body } = await getJson(service.url, '/api/album?action=list', demo);
    assert.equal(body.success, true);
    assert.deepEqual(body.data.albums, [
      { id: 101, title: 'Holidays', is_private: false },
      { id: 103, title: 'Work notes', is_private: true },
    ]);
  });

  test('a created album appears in the list and can be viewed empty', async () => {
    const created = await postJson(
      service.url,
      '/api/album',
      { action: 'create_album', title: '  Trip 2024 ' },
      demo,
    );
    assert.equal(created.body.success, true);
    const album = created.body.data.album;
    assert.equal(album.title, 'Trip 2024');
    const list = await getJson(service.url, '/api/album?action=list', demo);
    assert.deepEqual(list.body.data.albums.at(-1), album);
    const opened = await view(album.id);
    assert.deepEqual(opened.body.data.folders, []);
    assert.deepEqual(opened.body.data.images, []);
  });

  for (const title of ['', '   ', undefined, 42]) {
    test(`create_album with the title ${JSON.stringify(title)} fails with an error`, async () => {
      const { body } = await postJson(
        service.url,
        '/api/album',
        { action: 'create_album', title },
        demo,
      );
      assert.equal(body.success, false);
      assert.equal(typeof body.error, 'string');
      assert.notEqual(body.error, '');
    });
  }
});

describe('album view', () => {
  test('shows the folders with their counts and the images with their links', async () => {
    const { body } = await view(101, '&pagenum=1&limit=50');
    assert.equal(body.success, true);
    assert.deepEqual(body.data.folders, [
      { id: 102, name: 'Beach', parent_id: 101, files_count: 2 },
    ]);
    assert.deepEqual(
      body.data.images.map((/** @type {{ title: string }} */ i) => i.title),
      ['Sunset over the bay', 'Mountain lake'],
    );
    const [first] = body.data.images;
    assert.equal(first.thumbnail_url, `${service.imageHostUrl}/images/demo001.th.png`);
    assert.equal(first.view_url, `${service.url}/image/demo001`);
  });

  test('a folder id can be viewed like an album id', async () => {
    const { body } = await view('102');
    assert.equal(body.success, true);
    assert.equal(body.data.images.length, 2);
    assert.deepEqual(body.data.folders, []);
  });

  const pages = [
    { pagenum: 1, limit: 2, names: ['demo001', 'demo002'], totalPages: 3 },
    { pagenum: 2, limit: 2, names: ['demo003', 'demo004'], totalPages: 3 },
    { pagenum: 3, limit: 2, names: ['demo005'], totalPages: 3 },
    { pagenum: 4, limit: 2, names: [], totalPages: 3 },
    {
      pagenum: 1,
      limit: 50,
      names: ['demo001', 'demo002', 'demo003', 'demo004', 'demo005'],
      totalPages: 1,
    },
  ];
  for (const { pagenum, limit, names, totalPages } of pages) {
    test(`page ${pagenum} of ${limit} holds ${names.length} images`, async () => {
      const created = await postJson(
        service.url,
        '/api/album',
        { action: 'create_album', title: 'All' },
        demo,
      );
      const albumId = created.body.data.album.id;
      const allNames = ['demo001', 'demo002', 'demo003', 'demo004', 'demo005'];
      await postJson(
        service.url,
        '/api/album',
        { action: 'add_images', album_id: String(albumId), image_ids: allNames },
        demo,
      );
      const { body } = await view(albumId, `&pagenum=${pagenum}&limit=${limit}`);
      assert.deepEqual(
        body.data.images.map((/** @type {{ name: string }} */ i) => i.name),
        names,
      );
      assert.equal(body.data.pagination.total_pages, totalPages);
      assert.equal(body.data.folders.length, 0);
    });
  }

  for (const { label, id } of [
    { label: "another user's album", id: 104 },
    { label: 'an unknown album', id: 999 },
    { label: 'a malformed id', id: '10x' },
  ]) {
    test(`${label} cannot be viewed`, async () => {
      const { body } = await view(id);
      assert.equal(body.success, false);
      assert.equal(typeof body.error, 'string');
    });
  }
});

describe('folders', () => {
  test('a folder made under an album shows in its view with a count of its images', async () => {
    const made = await postJson(
      service.url,
      '/api/album',
      { action: 'create_folder', main_album_id: '101', parent_id: '101', name: 'x/y' },
      demo,
    );
    assert.equal(made.body.success, true);
    const folderId = made.body.data.folder.id;
    assert.equal(made.body.data.folder.name, 'x/y');
    const png = solidPng(4, 4, [0, 0, 0]);
    await uploadFile(service.url, {
      token: demo,
      albumId: String(folderId),
      file: { name: 'a.png', bytes: png },
    });
    const { body } = await view(101);
    assert.deepEqual(
      body.data.folders.map((/** @type {{ name: string, files_count: number }} */ f) => [
        f.name,
        f.files_count,
      ]),
      [
        ['Beach', 2],
        ['x/y', 1],
      ],
    );
    const list = await getJson(service.url, '/api/album?action=list', demo);
    assert.equal(list.body.data.albums.length, 2, 'a folder is not a top-level album');
  });

  test('a folder without a parent id goes under the main album', async () => {
    const made = await postJson(
      service.url,
      '/api/album',
      { action: 'create_folder', main_album_id: 103, parent_id: '', name: 'Inbox' },
      demo,
    );
    assert.equal(made.body.success, true);
    const { body } = await view(103);
    assert.deepEqual(
      body.data.folders.map((/** @type {{ name: string }} */ f) => f.name),
      ['Inbox'],
    );
  });

  const refused = [
    { label: 'both ids empty', main_album_id: '', parent_id: '', name: 'A' },
    { label: "another user's album", main_album_id: '104', parent_id: '104', name: 'A' },
    { label: 'a blank name', main_album_id: '101', parent_id: '101', name: '  ' },
  ];
  for (const { label, ...request } of refused) {
    test(`create_folder with ${label} fails`, async () => {
      const { body } = await postJson(
        service.url,
        '/api/album',
        { action: 'create_folder', ...request },
        demo,
      );
      assert.equal(body.success, false);
      assert.notEqual(body.error, '');
    });
  }
});

describe('add_images', () => {
  test("adds the user's own images by name, once each, and skips the rest", async () => {
    const guest = await uploadFile(service.url, {
      file: { name: 'g.png', bytes: solidPng(2, 2, [9, 9, 9]) },
    });
    const { body } = await postJson(
      service.url,
      '/api/album',
      {
        action: 'add_images',
        album_id: '103',
        image_ids: ['demo005', 'demo005', 'prem001', 'missing', guest.body.files.name, 'demo001'],
      },
      demo,
    );
    assert.deepEqual(body, { success: true, data: { added: 2 } });
    const state = await standInState(service.url);
    assert.deepEqual(state.albums.find((/** @type {{ id: number }} */ a) => a.id === 103).images, [
      'demo005',
      'demo001',
    ]);
  });

  test('image ids instead of names add nothing', async () => {
    const { body } = await postJson(
      service.url,
      '/api/album',
      { action: 'add_images', album_id: 103, image_ids: ['5004'] },
      demo,
    );
    assert.equal(body.data.added, 0);
  });

  for (const { label, request } of [
    { label: "another user's album", request: { album_id: '104', image_ids: ['demo001'] } },
    { label: 'image_ids that is not a list', request: { album_id: '103', image_ids: 'demo001' } },
  ]) {
    test(`${label} fails`, async () => {
      const { body } = await postJson(
        service.url,
        '/api/album',
        { action: 'add_images', ...request },
        demo,
      );
      assert.equal(body.success, false);
    });
  }
});

describe('requests the album endpoint refuses', () => {
  test('an unknown action and a body that is not JSON answer success false', async () => {
    const unknown = await postJson(service.url, '/api/album', { action: 'rename' }, demo);
    assert.equal(unknown.body.success, false);
    const response = await fetch(`${service.url}/api/album`, {
      method: 'POST',
      headers: { 'User-Token': demo, 'Content-Type': 'application/json' },
      body: 'action=create_album',
    });
    assert.equal((await response.json()).success, false);
  });
});
