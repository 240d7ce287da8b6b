import { describe, expect, it } from 'vitest';
import {
  flagOf,
  readAlbumContents,
  readAlbumList,
  readCreateAlbum,
  readCreatedFolderId,
  readDeleted,
  readLoginAnswer,
  readMyImages,
  readUploadAnswer,
  readUploadInfo,
} from './answers';

// JSON values that are no answer of the service at all, or a record of another shape.
const ODD_VALUES: [string, unknown][] = [
  ['null', null],
  ['a list', [{ success: true, files: { code: 200 } }]],
  ['a number', 200],
  ['a text', '{"success":true}'],
  ['true', true],
  ['an empty record', {}],
];

describe('every reader takes an odd answer to its failure path', () => {
  it.each(ODD_VALUES)('%s', (_, value) => {
    expect(readUploadAnswer(value)).toEqual({ kind: 'unreadable' });
    expect(readLoginAnswer(value)).toEqual({ kind: 'refused', response: '' });
    expect(readAlbumList(value)).toBeNull();
    expect(readAlbumContents(value)).toBeNull();
    expect(readCreateAlbum(value)).toEqual({ success: false, error: '' });
    expect(readCreatedFolderId(value)).toBeNull();
    expect(readMyImages(value)).toBeNull();
    expect(readDeleted(value)).toBe(false);
  });

  it.each(ODD_VALUES)('upload information: %s', (name, value) => {
    expect(readUploadInfo(value)).toEqual(name === 'an empty record' ? {} : null);
  });
});

describe('upload answers', () => {
  it.each<[string, unknown, unknown]>([
    [
      'number 200 with links',
      { files: { code: 200, name: 'ab12', url: 'u', view_url: 'v', thumbnail_url: 't' } },
      { kind: 'uploaded', image: { name: 'ab12', url: 'u', view_url: 'v', thumbnail_url: 't' } },
    ],
    [
      'text "200" without links',
      { files: { code: '200' } },
      { kind: 'uploaded', image: { name: '', url: '', view_url: '', thumbnail_url: '' } },
    ],
    [
      'links that are not text',
      { files: { code: 200, name: null, url: { x: 1 }, view_url: [], thumbnail_url: 5 } },
      { kind: 'uploaded', image: { name: '', url: '', view_url: '', thumbnail_url: '5' } },
    ],
    [
      'a refusal',
      { files: { code: 413, status: 'Too big' } },
      { kind: 'refused', status: 'Too big' },
    ],
    [
      'a refusal with a status that is no text',
      { files: { code: '500', status: 7 } },
      { kind: 'refused', status: '' },
    ],
    ['files null', { files: null }, { kind: 'unreadable' }],
    ['files a list', { files: [{ code: 200 }] }, { kind: 'unreadable' }],
    ['files a text', { files: '200' }, { kind: 'unreadable' }],
  ])('%s', (_, answer, reading) => {
    expect(readUploadAnswer(answer)).toEqual(reading);
  });
});

describe('login answers', () => {
  it.each<[string, unknown, unknown]>([
    [
      'success with a numeric id',
      { code: '0', app: { id: 42, username: 'Demo', token: 't0k' } },
      { kind: 'success', id: '42', username: 'Demo', token: 't0k' },
    ],
    ['code 0 without app', { code: '0', response: 'Hm' }, { kind: 'refused', response: 'Hm' }],
    ['code 0 with app null', { code: '0', app: null }, { kind: 'refused', response: '' }],
    ['code 0 with app a text', { code: '0', app: 't0k' }, { kind: 'refused', response: '' }],
    [
      'code 0 with an app without token',
      { code: '0', app: { id: 1, username: 'x' } },
      { kind: 'refused', response: '' },
    ],
    [
      'code 0 with an empty token',
      { code: '0', app: { username: 'x', token: '' } },
      { kind: 'refused', response: '' },
    ],
    [
      'code 0 as a number',
      { code: 0, app: { username: 'x', token: 't' } },
      { kind: 'refused', response: '' },
    ],
    [
      'code 2',
      { code: '2', response: 'Bad password' },
      { kind: 'wrong-credentials', response: 'Bad password' },
    ],
    [
      'code 2 with a response that is no text',
      { code: '2', response: { a: 1 } },
      { kind: 'wrong-credentials', response: '' },
    ],
  ])('%s', (_, answer, reading) => {
    expect(readLoginAnswer(answer)).toEqual(reading);
  });
});

describe('upload information', () => {
  it('keeps the fields it reads and drops values of the wrong type', () => {
    expect(
      readUploadInfo({
        status: 200,
        user: { logged_in: 'yes', is_premium: true, id: 7, username: 'ann', features: 3, x: 1 },
        upload: {
          limits: { maxfilesize: '53', maxuploads: 60, storagelimit: null, storageleft: 'lots' },
        },
      }),
    ).toEqual({
      status: 200,
      user: { is_premium: true, id: 7, username: 'ann' },
      upload: { limits: { maxfilesize: 53, maxuploads: 60 } },
    });
  });

  it.each<[string, unknown, unknown]>([
    ['status as text', { status: '200' }, {}],
    [
      'user and upload that are no records',
      { status: 200, user: [], upload: 'x' },
      { status: 200 },
    ],
    [
      'limits that are no record',
      { status: 200, upload: { limits: [60] } },
      { status: 200, upload: {} },
    ],
  ])('%s', (_, answer, reading) => {
    expect(readUploadInfo(answer)).toEqual(reading);
  });
});

describe('flags', () => {
  it.each<[unknown, boolean | undefined]>([
    [true, true],
    [1, true],
    ['1', true],
    [false, false],
    [0, false],
    ['0', false],
    ['yes', undefined],
    ['true', undefined],
    [2, undefined],
    [null, undefined],
  ])('%j reads as %s', (value, flag) => {
    expect(flagOf(value)).toBe(flag);
  });

  it('reads an album that is private as 1 or "1" as private, wherever it is listed', () => {
    const albums = readAlbumList({
      success: true,
      data: {
        albums: [
          { id: 1, title: 'A', is_private: 1 },
          { id: 2, title: 'B', is_private: '1' },
          { id: 3, title: 'C', is_private: 0 },
        ],
      },
    });
    expect(albums?.map((album) => album.is_private)).toEqual([true, true, false]);
  });

  it('reads the user flags as 1 and 0', () => {
    const info = readUploadInfo({
      status: 200,
      user: { logged_in: 1, is_premium: '0', features: { color: '1', title: 0 } },
      upload: {},
    });
    expect(info?.user).toEqual({
      logged_in: true,
      is_premium: false,
      features: { color: true, title: false },
    });
  });
});

describe('album answers', () => {
  it('reads the album list with ids as text and drops entries without an id', () => {
    expect(
      readAlbumList({
        success: true,
        data: {
          albums: [
            { id: 7, title: 'Trip', is_private: true },
            null,
            { title: 'No id' },
            { id: 'b', title: 5 },
          ],
        },
      }),
    ).toEqual([
      { id: '7', title: 'Trip', is_private: true },
      { id: 'b', title: '5' },
    ]);
  });

  it.each<[string, unknown]>([
    ['no data', { success: true }],
    ['albums not a list', { success: true, data: { albums: { id: 1 } } }],
  ])('a success with %s is an empty list', (_, answer) => {
    expect(readAlbumList(answer)).toEqual([]);
  });

  it.each<[string, unknown]>([
    ['success false', { success: false, data: { albums: [] } }],
    ['success as text', { success: 'true', data: { albums: [] } }],
  ])('%s is no list', (_, answer) => {
    expect(readAlbumList(answer)).toBeNull();
  });

  it('reads folders and images, absent lists counting as empty', () => {
    expect(
      readAlbumContents({
        success: true,
        data: { folders: [{ id: 3, name: 'a/b', files_count: 2 }, 'x'], images: null },
      }),
    ).toEqual({ folders: [{ id: '3', name: 'a/b', files_count: 2 }], images: [] });
    expect(readAlbumContents({ success: true })).toEqual({ folders: [], images: [] });
  });

  it.each<[string, unknown, unknown]>([
    ['a success', { success: true }, { success: true, error: '' }],
    [
      'a refusal',
      { success: false, error: 'Title taken' },
      { success: false, error: 'Title taken' },
    ],
  ])('album creation: %s', (_, answer, reading) => {
    expect(readCreateAlbum(answer)).toEqual(reading);
  });

  it.each<[string, unknown, string | null]>([
    ['a new folder', { success: true, data: { folder: { id: 91 } } }, '91'],
    ['an empty id', { success: true, data: { folder: { id: '' } } }, null],
    ['no folder', { success: true, data: {} }, null],
    ['data a list', { success: true, data: [] }, null],
    ['a refusal with an id', { success: false, data: { folder: { id: 91 } } }, null],
  ])('folder creation: %s', (_, answer, id) => {
    expect(readCreatedFolderId(answer)).toBe(id);
  });
});

describe('my images answers', () => {
  it('reads the images and the page count', () => {
    expect(
      readMyImages({
        success: true,
        data: [
          {
            id: 5,
            title: 'cat',
            thumbnail: 't',
            size_formatted: '1 KB',
            full_url: 'f',
            view_url: 'v',
          },
          4,
        ],
        pagination: { total_pages: 3 },
      }),
    ).toEqual({
      images: [
        {
          id: '5',
          title: 'cat',
          thumbnail: 't',
          size_formatted: '1 KB',
          full_url: 'f',
          view_url: 'v',
        },
      ],
      totalPages: 3,
    });
  });

  it('a search answer without paging has no page count', () => {
    expect(readMyImages({ success: true, data: 'none' })).toEqual({ images: [] });
  });

  it.each<[unknown, boolean]>([
    [{ success: true }, true],
    [{ success: 1 }, false],
  ])('deletion %j', (answer, deleted) => {
    expect(readDeleted(answer)).toBe(deleted);
  });
});
