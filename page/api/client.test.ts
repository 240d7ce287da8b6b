import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  addImagesToAlbum,
  apiUrl,
  clientTag,
  createAlbum,
  createFolder,
  deleteImage,
  getUserUploadInfo,
  isUploadSuccess,
  listAlbums,
  listMyImages,
  loginRequest,
  osWord,
  searchMyImages,
  sendVersionPing,
  viewAlbum,
} from './client';

// Vitest's jsdom environment exposes its JSDOM instance under this name.
declare const jsdom: { reconfigure(settings: { url: string }): void };

const FORM = 'application/x-www-form-urlencoded';
const JSON_TYPE = 'application/json';

let fetchMock: ReturnType<typeof vi.fn>;

function answerWith(body: string, status = 200): void {
  fetchMock.mockImplementation(async () => new Response(body, { status }));
}

function sentRequest(): { url: string; init: RequestInit } {
  const call = fetchMock.mock.calls[0] as [string, RequestInit] | undefined;
  if (!call) throw new Error('nothing was sent');
  return { url: call[0], init: call[1] };
}

beforeEach(() => {
  fetchMock = vi.fn();
  vi.stubGlobal('fetch', fetchMock);
  answerWith('{"ok":true}');
});

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('platform words on a Linux web view', () => {
  it('tags requests and reports as linux', () => {
    // jsdom's user agent names Linux, as WebKitGTK's does.
    expect(clientTag).toBe('linux');
    expect(osWord).toBe('linux');
  });
});

interface RequestCase {
  name: string;
  send: () => Promise<unknown>;
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: string;
}

const requestCases: RequestCase[] = [
  {
    name: 'upload info without a token sends no User-Token at all',
    send: () => getUserUploadInfo(),
    url: '/api/get_user_upload_info',
    method: 'GET',
    headers: {},
  },
  {
    name: 'upload info with an empty token sends no User-Token at all',
    send: () => getUserUploadInfo(''),
    url: '/api/get_user_upload_info',
    method: 'GET',
    headers: {},
  },
  {
    name: 'upload info with a token',
    send: () => getUserUploadInfo('tok'),
    url: '/api/get_user_upload_info',
    method: 'GET',
    headers: { 'User-Token': 'tok' },
  },
  {
    name: 'login keeps values as typed, "+" for spaces and %26 for "&"',
    send: () => loginRequest(' Ann Lee ', 'p&ss w=rd'),
    url: '/login?json&app',
    method: 'POST',
    headers: { 'Content-Type': FORM },
    body: 'username=+Ann+Lee+&password=p%26ss+w%3Drd',
  },
  {
    name: 'album list',
    send: () => listAlbums('tok'),
    url: '/api/album?action=list',
    method: 'GET',
    headers: { 'User-Token': 'tok' },
  },
  {
    name: 'album view with default paging',
    send: () => viewAlbum('tok', 'a1'),
    url: '/api/album?id=a1&mode=view&pagenum=1&limit=50',
    method: 'GET',
    headers: { 'User-Token': 'tok' },
  },
  {
    name: 'album view form-encodes the id',
    send: () => viewAlbum('tok', 'a b&c', 3, 10),
    url: '/api/album?id=a+b%26c&mode=view&pagenum=3&limit=10',
    method: 'GET',
    headers: { 'User-Token': 'tok' },
  },
  {
    name: 'album creation',
    send: () => createAlbum('tok', 'Trips "2024"'),
    url: '/api/album',
    method: 'POST',
    headers: { 'User-Token': 'tok', 'Content-Type': JSON_TYPE },
    body: '{"action":"create_album","title":"Trips \\"2024\\""}',
  },
  {
    name: 'folder creation sends missing ids as empty text',
    send: () => createFolder('tok', 'a/b'),
    url: '/api/album',
    method: 'POST',
    headers: { 'User-Token': 'tok', 'Content-Type': JSON_TYPE },
    body: '{"action":"create_folder","main_album_id":"","parent_id":"","name":"a/b"}',
  },
  {
    name: 'folder creation under an album',
    send: () => createFolder('tok', 'x', '12', '34'),
    url: '/api/album',
    method: 'POST',
    headers: { 'User-Token': 'tok', 'Content-Type': JSON_TYPE },
    body: '{"action":"create_folder","main_album_id":"12","parent_id":"34","name":"x"}',
  },
  {
    name: 'adding images to an album',
    send: () => addImagesToAlbum('tok', '12', ['n1.png', 'n2.jpg']),
    url: '/api/album',
    method: 'POST',
    headers: { 'User-Token': 'tok', 'Content-Type': JSON_TYPE },
    body: '{"action":"add_images","album_id":"12","image_ids":["n1.png","n2.jpg"]}',
  },
  {
    name: 'my images with defaults',
    send: () => listMyImages('tok'),
    url: '/api/myimages?action=list&pagenum=1&limit=20&sort=uploaded&order=desc',
    method: 'GET',
    headers: { 'User-Token': 'tok' },
  },
  {
    name: 'my images with paging and order',
    send: () => listMyImages('tok', 4, 30, 'size', 'asc'),
    url: '/api/myimages?action=list&pagenum=4&limit=30&sort=size&order=asc',
    method: 'GET',
    headers: { 'User-Token': 'tok' },
  },
  {
    name: 'search sends "+" for each space',
    send: () => searchMyImages('tok', 'red  cat?'),
    url: '/api/myimages?action=search&query=red++cat%3F&limit=20',
    method: 'GET',
    headers: { 'User-Token': 'tok' },
  },
  {
    name: 'delete sends the android_app body on every platform',
    send: () => deleteImage('tok', '987'),
    url: '/api/delete?id=987&client=linux',
    method: 'POST',
    headers: { 'User-Token': 'tok', 'Content-Type': FORM },
    body: 'ref=android_app&confirm=yes',
  },
  {
    name: 'delete keeps an id with query characters inside its key',
    send: () => deleteImage('tok', '5&client=x'),
    url: '/api/delete?id=5%26client%3Dx&client=linux',
    method: 'POST',
    headers: { 'User-Token': 'tok', 'Content-Type': FORM },
    body: 'ref=android_app&confirm=yes',
  },
];

describe('requests', () => {
  it.each(requestCases)('$name', async ({ send, url, method, headers, body }) => {
    await send();
    const sent = sentRequest();
    expect(sent.url).toBe(apiUrl(url));
    expect(sent.init.method).toBe(method);
    expect(sent.init.headers).toEqual(headers);
    expect(sent.init.body).toBe(body);
  });

  it('joins paths to the request base, which is empty under the development server', () => {
    expect(window.location.hostname).toBe('localhost');
    expect(apiUrl('/api/album?action=list')).toBe('/api/album?action=list');
  });

  it('goes to the service base URL when the page is served by the page scheme', async () => {
    const devServerUrl = window.location.href;
    jsdom.reconfigure({ url: 'tavrin://localhost/' });
    try {
      vi.resetModules();
      const pageSchemeClient = await import('./client');
      await pageSchemeClient.listAlbums('tok');
      expect(sentRequest().url).toBe(`${__TAVRIN_SERVICE_URL__}/api/album?action=list`);
    } finally {
      jsdom.reconfigure({ url: devServerUrl });
    }
  });
});

describe('answers', () => {
  it('gives back a JSON answer whatever the HTTP status', async () => {
    answerWith('{"success":false,"error":"Title taken"}', 409);
    await expect(createAlbum('tok', 't')).resolves.toEqual({
      success: false,
      error: 'Title taken',
    });
  });

  it('rejects with the web view error when the answer is not JSON', async () => {
    answerWith('<html>Bad gateway</html>', 502);
    await expect(listAlbums('tok')).rejects.toBeInstanceOf(SyntaxError);
  });

  it('rejects with the web view error when the network fails', async () => {
    const failure = new TypeError('Failed to fetch');
    fetchMock.mockRejectedValue(failure);
    await expect(loginRequest('a', 'b')).rejects.toBe(failure);
  });
});

describe('version report', () => {
  it('sends os, version and app with no headers of its own', () => {
    sendVersionPing();
    const call = fetchMock.mock.calls[0] as unknown[];
    expect(call).toEqual([apiUrl('/api/desktop_vercheck?os=linux&v=1.0.0&app=desktop')]);
  });

  it.each([
    ['a rejected request', () => Promise.reject(new TypeError('Failed to fetch'))],
    [
      'a throwing fetch',
      () => {
        throw new TypeError('fetch is broken');
      },
    ],
  ])('swallows %s', async (_, failing) => {
    fetchMock.mockImplementation(failing);
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    try {
      expect(() => sendVersionPing()).not.toThrow();
      await new Promise((resolve) => setTimeout(resolve, 0));
      expect(unhandled).not.toHaveBeenCalled();
    } finally {
      process.off('unhandledRejection', unhandled);
    }
  });
});

describe('upload success rule', () => {
  it.each<[string, unknown, boolean]>([
    ['number 200', { files: { code: 200 } }, true],
    ['text "200"', { files: { code: '200' } }, true],
    ['number 400', { files: { code: 400, status: 'Too big' } }, false],
    ['text "500"', { files: { code: '500' } }, false],
    ['text "200 "', { files: { code: '200 ' } }, false],
    ['no code', { files: {} }, false],
    ['no files record', {}, false],
  ])('%s', (_, answer, success) => {
    expect(isUploadSuccess(answer)).toBe(success);
  });

  it('reads a null answer as a failed upload', () => {
    expect(isUploadSuccess(null)).toBe(false);
  });
});
