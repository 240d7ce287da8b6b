/**
 * @typedef {object} LogEntry
 * @property {number} seq
 * @property {string} time ISO 8601
 * @property {string} method
 * @property {string} path
 * @property {string} query the raw query, without the "?"
 * @property {import('node:http').IncomingHttpHeaders} headers as received, lower-case names
 * @property {boolean} hasUserToken whether a User-Token header was sent at all, even empty
 * @property {string | null} userToken its value
 * @property {string | null} body form and JSON bodies as text, cut at 4096 characters
 * @property {import('./multipart.mjs').PartSummary[] | null} parts multipart bodies, part by part
 * @property {import('./misbehaviour.mjs').Fault | null} fault the failure given to it on purpose
 */

const MAX_ENTRIES = 10_000;
const MAX_BODY_CHARS = 4096;

/** Every request the service endpoints received, oldest first, for tests to inspect. */
export class RequestLog {
  /** @type {LogEntry[]} */
  #entries = [];
  #seq = 0;

  /**
   * @param {import('node:http').IncomingMessage} req
   * @param {URL} url
   * @returns {LogEntry}
   */
  record(req, url) {
    const token = req.headers['user-token'];
    /** @type {LogEntry} */
    const entry = {
      seq: ++this.#seq,
      time: new Date().toISOString(),
      method: req.method ?? '',
      path: url.pathname,
      query: url.search.slice(1),
      headers: { ...req.headers },
      hasUserToken: token !== undefined,
      userToken: typeof token === 'string' ? token : null,
      body: null,
      parts: null,
      fault: null,
    };
    this.#entries.push(entry);
    if (this.#entries.length > MAX_ENTRIES) this.#entries.shift();
    return entry;
  }

  /**
   * @param {LogEntry} entry
   * @param {string} text
   */
  static noteBody(entry, text) {
    entry.body = text.slice(0, MAX_BODY_CHARS);
  }

  clear() {
    this.#entries = [];
  }

  entries() {
    return this.#entries;
  }
}
