import busboy from 'busboy';

/**
 * @typedef {object} FilePart
 * @property {string} name
 * @property {string} filename
 * @property {string} mimeType
 * @property {Buffer} bytes at most one byte more than the size limit
 * @property {boolean} truncated the part was longer than that and was cut
 *
 * @typedef {{ name: string, kind: 'file', filename: string, mimeType: string, size: number,
 *   truncated: boolean }} FileSummary
 * @typedef {FileSummary | { name: string, kind: 'field', value: string }} PartSummary
 *
 * @typedef {{ ok: true, fields: Map<string, string>, files: FilePart[], parts: PartSummary[] }
 *   | { ok: false, error: string }} MultipartResult
 */

/**
 * Parses a multipart/form-data request. File parts are kept in memory up to `maxFileBytes`; the
 * rest of an oversized part is read and dropped.
 * @param {import('node:http').IncomingMessage} req
 * @param {{ maxFileBytes: number }} limits
 * @returns {Promise<MultipartResult>}
 */
export function readMultipart(req, { maxFileBytes }) {
  return new Promise((resolve) => {
    /** @type {import('busboy').Busboy} */
    let parser;
    try {
      parser = busboy({
        headers: req.headers,
        // Web views send file names as raw UTF-8 (RFC 7578); the parser's own default is Latin-1.
        defParamCharset: 'utf8',
        // One byte over the limit is read, so a part of exactly the limit is not reported as cut.
        limits: { fileSize: maxFileBytes + 1, files: 4, fields: 16, parts: 24 },
      });
    } catch (error) {
      req.resume();
      resolve({ ok: false, error: error instanceof Error ? error.message : String(error) });
      return;
    }
    /** @type {Map<string, string>} */
    const fields = new Map();
    /** @type {FilePart[]} */
    const files = [];
    /** @type {PartSummary[]} */
    const parts = [];

    parser.on('field', (name, value) => {
      if (!fields.has(name)) fields.set(name, value);
      parts.push({ name, kind: 'field', value });
    });
    parser.on('file', (name, stream, info) => {
      /** @type {Buffer[]} */
      const chunks = [];
      const filename = info.filename ?? '';
      /** @type {FileSummary} */
      const summary = {
        name,
        kind: 'file',
        filename,
        mimeType: info.mimeType,
        size: 0,
        truncated: false,
      };
      parts.push(summary);
      let truncated = false;
      // A form cut short fails this stream as well as the parser; the parser's failure answers.
      stream.on('error', () => {});
      stream.on('data', (/** @type {Buffer} */ chunk) => chunks.push(chunk));
      stream.on('limit', () => {
        truncated = true;
      });
      stream.on('end', () => {
        const bytes = Buffer.concat(chunks);
        summary.size = bytes.length;
        summary.truncated = truncated;
        files.push({ name, filename, mimeType: info.mimeType, bytes, truncated });
      });
    });
    parser.on('error', (error) => {
      req.unpipe(parser);
      req.resume();
      resolve({ ok: false, error: error instanceof Error ? error.message : String(error) });
    });
    parser.on('close', () => resolve({ ok: true, fields, files, parts }));
    req.pipe(parser);
  });
}

const MOST_PEEKED = 16 * 1024;
const FILE_NAME = /\bfilename="([^"]*)"/;

/**
 * The file name of the first file part of a multipart body, read from its start and then put
 * back, so that the request is handled as if nothing had been read; null when none shows in the
 * first 16 KiB.
 * @param {import('node:http').IncomingMessage} req
 * @returns {Promise<string | null>}
 */
export async function peekFileName(req) {
  /** @type {Buffer[]} */
  const chunks = [];
  let size = 0;
  /** @type {string | null} */
  let found = null;
  await new Promise((resolve) => {
    const onData = (/** @type {Buffer} */ chunk) => {
      chunks.push(chunk);
      size += chunk.length;
      const match = FILE_NAME.exec(Buffer.concat(chunks).toString('utf8'));
      if (match || size >= MOST_PEEKED) {
        found = match?.[1] ?? null;
        finish();
      }
    };
    const finish = () => {
      req.off('data', onData);
      req.off('end', finish);
      req.pause();
      resolve(undefined);
    };
    req.on('data', onData);
    req.once('end', finish);
  });
  if (chunks.length > 0) req.unshift(Buffer.concat(chunks));
  return found;
}
