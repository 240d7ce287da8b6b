/**
 * @typedef {object} Answer
 * @property {number} status
 * @property {string} [contentType]
 * @property {string | Buffer} [body]
 * @property {Record<string, string>} [headers]
 */

/**
 * @param {number} status
 * @param {unknown} value
 * @returns {Answer}
 */
export function json(status, value) {
  return {
    status,
    contentType: 'application/json; charset=utf-8',
    body: JSON.stringify(value),
  };
}

/**
 * The service's usual refusal: `success` false with an `error` text.
 * @param {number} status
 * @param {string} error
 */
export function refusal(status, error) {
  return json(status, { success: false, error });
}

/**
 * @param {number} status
 * @param {string} text
 * @returns {Answer}
 */
export function html(status, text) {
  return { status, contentType: 'text/html; charset=utf-8', body: text };
}

/**
 * @param {string} contentType
 * @param {Buffer} bytes
 * @returns {Answer}
 */
export function binary(contentType, bytes) {
  return { status: 200, contentType, body: bytes, headers: { 'Cache-Control': 'no-store' } };
}

/**
 * @param {import('node:http').ServerResponse} res
 * @param {Answer} answer
 * @param {Record<string, string>} extraHeaders
 */
export function send(res, answer, extraHeaders) {
  const headers = { ...extraHeaders, ...answer.headers };
  if (answer.contentType) headers['Content-Type'] = answer.contentType;
  if (answer.body !== undefined) {
    headers['Content-Length'] = String(Buffer.byteLength(answer.body));
    headers['X-Content-Type-Options'] = 'nosniff';
  }
  res.writeHead(answer.status, headers);
  res.end(answer.body);
}

/**
 * Reads a whole request body as UTF-8 text, refusing bodies larger than `maxBytes`.
 * @param {import('node:http').IncomingMessage} req
 * @param {number} maxBytes
 * @returns {Promise<{ ok: true, text: string } | { ok: false, error: string }>}
 */
export async function readText(req, maxBytes) {
  /** @type {Buffer[]} */
  const chunks = [];
  let size = 0;
  let tooLarge = false;
  for await (const chunk of req) {
    size += chunk.length;
    if (size > maxBytes) tooLarge = true;
    if (!tooLarge) chunks.push(chunk);
  }
  if (tooLarge) return { ok: false, error: 'Request body is too large' };
  return { ok: true, text: Buffer.concat(chunks).toString('utf8') };
}

/**
 * @param {string} text
 * @returns {{ ok: true, value: Record<string, unknown> } | { ok: false, error: string }}
 */
export function parseJsonObject(text) {
  try {
    const value = JSON.parse(text);
    if (value !== null && typeof value === 'object' && !Array.isArray(value)) {
      return { ok: true, value };
    }
  } catch {
    // answered below
  }
  return { ok: false, error: 'Request body must be a JSON object' };
}

/**
 * Reads and discards the rest of a request body, so that an early answer does not make the client
 * see a reset connection while it is still sending.
 * @param {import('node:http').IncomingMessage} req
 */
export async function drain(req) {
  for await (const _chunk of req) {
    // discarded
  }
}
