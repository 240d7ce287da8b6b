import { parseJsonObject, readText, refusal } from './http.mjs';
import { RequestLog } from './request-log.mjs';

const MAX_TEXT_BODY = 1024 * 1024;

/**
 * @typedef {object} Origins
 * @property {string} service public origin of the service API, e.g. http://127.0.0.1:8787
 * @property {string} imageHost public origin that image links point at
 *
 * @typedef {object} Context
 * @property {import('node:http').IncomingMessage} req
 * @property {URL} url
 * @property {import('./request-log.mjs').LogEntry} entry
 * @property {import('./state.mjs').ServiceState} state
 * @property {Origins} origins
 */

/**
 * The User-Token header, or null when it is absent or empty.
 * @param {Context} ctx
 */
export function tokenOf(ctx) {
  const value = ctx.req.headers['user-token'];
  return typeof value === 'string' && value !== '' ? value : null;
}

/**
 * @param {Context} ctx
 * @returns {{ ok: true, user: import('./state.mjs').User }
 *   | { ok: false, answer: import('./http.mjs').Answer }}
 */
export function requireUser(ctx) {
  const user = ctx.state.userForToken(tokenOf(ctx));
  if (user) return { ok: true, user };
  return { ok: false, answer: refusal(401, 'Authentication required. Please log in.') };
}

/**
 * Reads a text body and keeps it in the request log.
 * @param {Context} ctx
 */
export async function readBody(ctx) {
  const result = await readText(ctx.req, MAX_TEXT_BODY);
  if (result.ok) RequestLog.noteBody(ctx.entry, result.text);
  return result;
}

/**
 * Reads a JSON object body.
 * @param {Context} ctx
 * @returns {Promise<{ ok: true, value: Record<string, unknown> } | { ok: false, error: string }>}
 */
export async function readJsonObject(ctx) {
  const body = await readBody(ctx);
  return body.ok ? parseJsonObject(body.text) : body;
}
