import { after, before, beforeEach } from 'node:test';
import { startStandIn } from './server.mjs';

/**
 * Helpers shared by the stand-in's tests: one server per test file, back to the seed before
 * every test.
 * @typedef {{ name: string, bytes: Uint8Array, type?: string }} UploadFile
 */

/**
 * Starts a stand-in for the calling test file and resets it before each test.
 * @param {import('./server.mjs').StandInOptions} [options]
 */
export function useStandIn(options = {}) {
  const handle = {
    url: '',
    imageHostUrl: '',
    /** @type {() => Promise<void>} */
    close: async () => {},
  };
  before(async () => {
    Object.assign(handle, await startStandIn({ print: () => {}, ...options }));
  });
  beforeEach(async () => {
    await fetch(`${handle.url}/__reset`, { method: 'POST' });
  });
  after(() => handle.close());
  return handle;
}

/**
 * @param {string} token
 * @returns {Record<string, string>}
 */
const tokenHeader = (token) => (token ? { 'User-Token': token } : {});

/**
 * @param {string} base
 * @param {string} path
 * @param {string} [token]
 */
export async function getJson(base, path, token = '') {
  const response = await fetch(base + path, { headers: tokenHeader(token) });
  return { status: response.status, body: await response.json() };
}

/**
 * @param {string} base
 * @param {string} path
 * @param {unknown} value
 * @param {string} [token]
 */
export async function postJson(base, path, value, token = '') {
  const response = await fetch(base + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...tokenHeader(token) },
    body: JSON.stringify(value),
  });
  return { status: response.status, body: await response.json() };
}

/**
 * @param {string} base
 * @param {string} path
 * @param {string} form an already encoded form body
 * @param {string} [token]
 */
export async function postForm(base, path, form, token = '') {
  const response = await fetch(base + path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded', ...tokenHeader(token) },
    body: form,
  });
  return { status: response.status, body: await response.json() };
}

/**
 * Logs in and gives back the session token.
 * @param {string} base
 * @param {string} username
 * @param {string} password
 */
export async function login(base, username, password) {
  const form = new URLSearchParams({ username, password }).toString();
  const { body } = await postForm(base, '/login?json&app', form);
  if (body.code !== '0') throw new Error(`login of ${username} failed: ${JSON.stringify(body)}`);
  return /** @type {string} */ (body.app.token);
}

/**
 * @param {string} base
 * @param {{ file: UploadFile, token?: string, albumId?: string }} upload
 */
export async function uploadFile(base, { file, token = '', albumId }) {
  const form = new FormData();
  form.append(
    'file',
    new Blob([new Uint8Array(file.bytes)], { type: file.type ?? 'image/png' }),
    file.name,
  );
  if (albumId !== undefined) form.append('albumid', albumId);
  const response = await fetch(`${base}/api/upload/file/json/?reply=json&client=linux`, {
    method: 'POST',
    headers: tokenHeader(token),
    body: form,
  });
  return { status: response.status, body: await response.json() };
}

/** @param {string} base */
export async function standInState(base) {
  return (await getJson(base, '/__state')).body;
}
