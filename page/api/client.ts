// One function per service endpoint; together with upload.ts the only code that goes to the
// network. Each hands back the parsed JSON answer, whatever the HTTP status, as an unknown value:
// callers read it through answers.ts, which also holds each endpoint's success rule.
import { PAGE_VERSION, apiUrl, clientTag, osWord } from './platform';
import { uploadImage } from './upload';

export { apiUrl, clientTag, osWord } from './platform';
export { isUploadSuccess } from './answers';
export { uploadImage, type UploadOptions } from './upload';

type HeaderMap = Record<string, string>;

const FORM_CONTENT_TYPE = 'application/x-www-form-urlencoded';
const JSON_CONTENT_TYPE = 'application/json';

// An absent or empty token sends no header at all: the service reads an empty one as a session.
function tokenHeader(token: string | undefined): HeaderMap {
  return token ? { 'User-Token': token } : {};
}

// Form encoding: a space becomes "+", reserved characters are percent-encoded; order is kept.
function formEncode(pairs: ReadonlyArray<readonly [string, string | number]>): string {
  return new URLSearchParams(pairs.map(([key, value]) => [key, String(value)])).toString();
}

async function requestJson(path: string, init: RequestInit): Promise<unknown> {
  const response = await fetch(apiUrl(path), init);
  return (await response.json()) as unknown;
}

function getJson(path: string, token: string | undefined): Promise<unknown> {
  return requestJson(path, { method: 'GET', headers: tokenHeader(token) });
}

function postJsonBody(path: string, token: string, body: object): Promise<unknown> {
  return requestJson(path, {
    method: 'POST',
    headers: { ...tokenHeader(token), 'Content-Type': JSON_CONTENT_TYPE },
    body: JSON.stringify(body),
  });
}

export function getUserUploadInfo(token?: string): Promise<unknown> {
  return getJson('/api/get_user_upload_info', token);
}

export function loginRequest(username: string, password: string): Promise<unknown> {
  return requestJson('/login?json&app', {
    method: 'POST',
    headers: { 'Content-Type': FORM_CONTENT_TYPE },
    body: formEncode([
      ['username', username],
      ['password', password],
    ]),
  });
}

export function listAlbums(token: string): Promise<unknown> {
  return getJson('/api/album?action=list', token);
}

export function viewAlbum(token: string, id: string, page = 1, limit = 50): Promise<unknown> {
  const query = formEncode([
    ['id', id],
    ['mode', 'view'],
    ['pagenum', page],
    ['limit', limit],
  ]);
  return getJson(`/api/album?${query}`, token);
}

export function createAlbum(token: string, title: string): Promise<unknown> {
  return postJsonBody('/api/album', token, { action: 'create_album', title });
}

export function createFolder(
  token: string,
  name: string,
  mainAlbumId?: string,
  parentId?: string,
): Promise<unknown> {
  return postJsonBody('/api/album', token, {
    action: 'create_folder',
    main_album_id: mainAlbumId ?? '',
    parent_id: parentId ?? '',
    name,
  });
}

export function addImagesToAlbum(
  token: string,
  albumId: string,
  imageNames: string[],
): Promise<unknown> {
  return postJsonBody('/api/album', token, {
    action: 'add_images',
    album_id: albumId,
    image_ids: imageNames,
  });
}

export function listMyImages(
  token: string,
  page = 1,
  limit = 20,
  sort = 'uploaded',
  order = 'desc',
): Promise<unknown> {
  const query = formEncode([
    ['action', 'list'],
    ['pagenum', page],
    ['limit', limit],
    ['sort', sort],
    ['order', order],
  ]);
  return getJson(`/api/myimages?${query}`, token);
}

export function searchMyImages(token: string, query: string, limit = 20): Promise<unknown> {
  const search = formEncode([
    ['action', 'search'],
    ['query', query],
    ['limit', limit],
  ]);
  return getJson(`/api/myimages?${search}`, token);
}

export function deleteImage(token: string, id: string): Promise<unknown> {
  // Ids come from service answers; encoding keeps an odd one from adding query keys, and leaves
  // ordinary ids (letters, digits, "-._~") exactly as they are.
  return requestJson(`/api/delete?id=${encodeURIComponent(id)}&client=${clientTag}`, {
    method: 'POST',
    headers: { ...tokenHeader(token), 'Content-Type': FORM_CONTENT_TYPE },
    body: 'ref=android_app&confirm=yes',
  });
}

export function sendVersionPing(): void {
  try {
    fetch(apiUrl(`/api/desktop_vercheck?os=${osWord}&v=${PAGE_VERSION}&app=desktop`)).catch(
      () => undefined,
    );
  } catch {
    // The report is best effort; nothing about it may reach the caller.
  }
}

// The client as one value, so that stores and the session can be given it, or a stand-in in tests.
export const serviceClient = {
  getUserUploadInfo,
  loginRequest,
  uploadImage,
  listAlbums,
  viewAlbum,
  createAlbum,
  createFolder,
  addImagesToAlbum,
  listMyImages,
  searchMyImages,
  deleteImage,
  sendVersionPing,
};

export type ServiceClient = typeof serviceClient;
