/** The page's origins: the host's page scheme and the development server. */
export const PAGE_ORIGINS = ['tavrin://localhost', 'http://localhost:1420'];

const PREFLIGHT_MAX_AGE_SECONDS = '600';

/**
 * Headers that let an allowed origin read the answer. Every answer varies by origin.
 * @param {string | undefined} origin
 * @param {ReadonlySet<string>} allowed
 * @returns {Record<string, string>}
 */
export function corsHeaders(origin, allowed) {
  if (origin === undefined || !allowed.has(origin)) return { Vary: 'Origin' };
  return { 'Access-Control-Allow-Origin': origin, Vary: 'Origin' };
}

/**
 * Headers of the answer to a preflight request.
 * @param {string | undefined} origin
 * @param {ReadonlySet<string>} allowed
 * @returns {Record<string, string>}
 */
export function preflightHeaders(origin, allowed) {
  const headers = corsHeaders(origin, allowed);
  if (!('Access-Control-Allow-Origin' in headers))
    return { ...headers, Allow: 'GET, POST, OPTIONS' };
  return {
    ...headers,
    'Access-Control-Allow-Methods': 'GET, POST',
    'Access-Control-Allow-Headers': 'User-Token, Content-Type',
    'Access-Control-Max-Age': PREFLIGHT_MAX_AGE_SECONDS,
  };
}

/**
 * An origin given on the command line, in the form browsers send: no trailing slash, and for
 * http(s) URLs only the scheme, host and port.
 * @param {string} text
 */
export function normalizeOrigin(text) {
  const trimmed = text.trim().replace(/\/+$/, '');
  try {
    const origin = new URL(trimmed).origin;
    return origin === 'null' ? trimmed : origin;
  } catch {
    return trimmed;
  }
}
