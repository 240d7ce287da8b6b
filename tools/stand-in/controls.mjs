import { json, parseJsonObject, readText } from './http.mjs';

/**
 * Test controls under `/__`. They are no part of the service: they let tests read the request
 * log and the stored state, reset to the seed, make the service fail (and count the faults given),
 * end sessions and tune answers.
 *
 * @typedef {object} ControlDeps
 * @property {import('./state.mjs').ServiceState} state
 * @property {import('./request-log.mjs').RequestLog} log
 * @property {import('./misbehaviour.mjs').Misbehaviour} misbehaviour
 */

// Room for an update package of a few MiB, Base64-encoded.
const MAX_CONTROL_BODY = 16 * 1024 * 1024;
const MAX_SEEDED_IMAGES = 10_000;

/** @param {string} error */
const invalid = (error) => json(400, { ok: false, error });

/**
 * @param {import('node:http').IncomingMessage} req
 * @returns {Promise<{ ok: true, value: Record<string, unknown> } | { ok: false, error: string }>}
 */
async function readControlBody(req) {
  const body = await readText(req, MAX_CONTROL_BODY);
  if (!body.ok) return body;
  if (body.text.trim() === '') return { ok: true, value: {} };
  return parseJsonObject(body.text);
}

/** @param {unknown} value */
const isPositiveNumber = (value) =>
  typeof value === 'number' && Number.isFinite(value) && value > 0;

/**
 * @param {unknown} limits
 * @returns {{ ok: true, value: Record<string, Partial<import('./state.mjs').LimitPlan>> }
 *   | { ok: false, error: string }}
 */
function parseLimits(limits) {
  if (limits === null || typeof limits !== 'object' || Array.isArray(limits)) {
    return { ok: false, error: 'limits must be an object keyed by user name or "guest"' };
  }
  /** @type {Record<string, Partial<import('./state.mjs').LimitPlan>>} */
  const parsed = {};
  for (const [who, plan] of Object.entries(limits)) {
    if (plan === null || typeof plan !== 'object') {
      return { ok: false, error: `limits.${who} must be an object` };
    }
    const { maxfilesize, maxuploads, storagelimit } = /** @type {Record<string, unknown>} */ (plan);
    /** @type {Partial<import('./state.mjs').LimitPlan>} */
    const entry = {};
    if (maxfilesize !== undefined) {
      if (!isPositiveNumber(maxfilesize)) return { ok: false, error: 'maxfilesize must be > 0' };
      entry.maxfilesize = /** @type {number} */ (maxfilesize);
    }
    if (maxuploads !== undefined) {
      if (!Number.isInteger(maxuploads) || /** @type {number} */ (maxuploads) < 1) {
        return { ok: false, error: 'maxuploads must be a whole number > 0' };
      }
      entry.maxuploads = /** @type {number} */ (maxuploads);
    }
    if (storagelimit !== undefined) {
      if (storagelimit !== null && !(Number.isInteger(storagelimit) && Number(storagelimit) >= 0)) {
        return { ok: false, error: 'storagelimit must be a whole number of bytes or null' };
      }
      entry.storagelimit = /** @type {number | null} */ (storagelimit);
    }
    parsed[who] = entry;
  }
  return { ok: true, value: parsed };
}

/**
 * @param {import('./state.mjs').ServiceState} state
 * @param {Record<string, unknown>} request
 */
function applyConfig(state, request) {
  const { wrongPasswordResponse, limits, albumPageSize } = request;
  if (
    albumPageSize !== undefined &&
    albumPageSize !== null &&
    !(Number.isInteger(albumPageSize) && Number(albumPageSize) > 0)
  ) {
    return invalid('albumPageSize must be a whole number > 0 or null');
  }
  if (wrongPasswordResponse !== undefined && typeof wrongPasswordResponse !== 'string') {
    return invalid('wrongPasswordResponse must be a text');
  }
  const parsedLimits = limits === undefined ? undefined : parseLimits(limits);
  if (parsedLimits && !parsedLimits.ok) return invalid(parsedLimits.error);
  if (typeof wrongPasswordResponse === 'string') {
    state.config.wrongPasswordResponse = wrongPasswordResponse;
  }
  if (parsedLimits?.ok) Object.assign(state.config.limits, parsedLimits.value);
  if (albumPageSize !== undefined) {
    state.config.albumPageSize = /** @type {number | null} */ (albumPageSize);
  }
  return json(200, { ok: true, config: state.config });
}

/**
 * @param {import('./state.mjs').ServiceState} state
 * @param {Record<string, unknown>} request
 */
function seedImages(state, request) {
  const { username, count, albumId } = request;
  const user = typeof username === 'string' ? state.users.get(username.toLowerCase()) : undefined;
  if (!user) return invalid('username must name a known user');
  if (!Number.isInteger(count) || Number(count) < 1 || Number(count) > MAX_SEEDED_IMAGES) {
    return invalid(`count must be a whole number from 1 to ${MAX_SEEDED_IMAGES}`);
  }
  const album = albumId === undefined ? undefined : state.albumOf(user, albumId);
  if (albumId !== undefined && !album) return invalid("albumId must name one of the user's albums");
  const names = state.seedImages(user, Number(count), album);
  return json(200, { ok: true, names });
}

const PACKAGE_NAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$/;
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

/**
 * Offers an update from the updater endpoint, or with an empty body offers none.
 * @param {import('./state.mjs').ServiceState} state
 * @param {Record<string, unknown>} request
 */
function offerUpdate(state, request) {
  if (Object.keys(request).length === 0) {
    state.update = null;
    return json(200, { ok: true, update: null });
  }
  const {
    version,
    notes = '',
    signature,
    package: packageBase64,
    fileName = 'tavrin-desktop',
  } = request;
  if (typeof version !== 'string' || version === '') return invalid('version must be a text');
  if (typeof notes !== 'string') return invalid('notes must be a text');
  if (signature !== undefined && typeof signature !== 'string') {
    return invalid('signature must be a text or left out');
  }
  if (typeof packageBase64 !== 'string' || !BASE64.test(packageBase64)) {
    return invalid('package must be Base64 text');
  }
  if (typeof fileName !== 'string' || !PACKAGE_NAME.test(fileName)) {
    return invalid('fileName must be a plain file name');
  }
  const bytes = Buffer.from(packageBase64, 'base64');
  state.update = { version, notes, signature, bytes, fileName };
  return json(200, { ok: true, update: { version, fileName, size: bytes.length } });
}

/**
 * @param {import('node:http').IncomingMessage} req
 * @param {URL} url
 * @param {ControlDeps} deps
 * @returns {Promise<import('./http.mjs').Answer>}
 */
export async function handleControl(req, url, { state, log, misbehaviour }) {
  const route = `${req.method} ${url.pathname}`;
  if (route === 'GET /__log') return json(200, log.entries());
  if (route === 'GET /__state') return json(200, state.snapshot());
  if (route === 'GET /__faults') return json(200, misbehaviour.counts());
  if (req.method !== 'POST') return json(404, { ok: false, error: `unknown control ${route}` });

  const body = await readControlBody(req);
  if (!body.ok) return invalid(body.error);
  const request = body.value;
  switch (url.pathname) {
    case '/__reset':
      state.reset();
      log.clear();
      misbehaviour.reset();
      return json(200, { ok: true });
    case '/__misbehave': {
      const configured = misbehaviour.configure(request);
      if (!configured.ok) return invalid(configured.error);
      return json(200, { ok: true, ...misbehaviour.describe() });
    }
    case '/__expire': {
      const { token, username } = request;
      if (typeof token !== 'string' && typeof username !== 'string') {
        return invalid('give a token or a username');
      }
      const expired = state.expireSessions({
        token: typeof token === 'string' ? token : undefined,
        username: typeof username === 'string' ? username : undefined,
      });
      return json(200, { ok: true, expired });
    }
    case '/__config':
      return applyConfig(state, request);
    case '/__seed-images':
      return seedImages(state, request);
    case '/__update':
      return offerUpdate(state, request);
    default:
      return json(404, { ok: false, error: `unknown control ${route}` });
  }
}
