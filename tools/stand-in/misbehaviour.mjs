/**
 * @typedef {'html502' | 'silent' | 'slow' | 'drop-mid-body' | 'drop-after-body' | 'http500'
 *   | 'http503' | 'http429' | 'http404' | 'stall'} Fault
 * @typedef {'normal' | Fault | 'mixed'} MisbehaviourMode
 */

/** The faults a request can be given, in the order the fault counts list them. */
export const FAULTS = /** @type {const} */ ([
  'html502',
  'silent',
  'slow',
  'drop-mid-body',
  'drop-after-body',
  'http500',
  'http503',
  'http429',
  'http404',
  'stall',
]);

export const MODES = /** @type {const} */ (['normal', ...FAULTS, 'mixed']);

const MAX_DELAY_MS = 60_000;
const MAX_RETRY_AFTER_SECONDS = 86_400;
const TAKES_RETRY_AFTER = new Set(['http503', 'http429', 'mixed']);

/** @param {unknown} value */
const isFault = (value) => FAULTS.some((fault) => fault === value);

/**
 * A small seeded generator (mulberry32): the same seed gives the same faults in the same order of
 * requests, so a failing run can be repeated.
 * @param {number} seed
 */
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
}

/** @returns {Record<Fault, number>} */
const noFaults = () =>
  /** @type {Record<Fault, number>} */ (Object.fromEntries(FAULTS.map((fault) => [fault, 0])));

/**
 * How the service endpoints fail on purpose. A request is faulted when its path starts with one of
 * the prefixes (any path when there are none), its uploaded file is one of the named files (when
 * files are named), and the seeded draw falls under the rate (when a rate is given). `mixed` picks
 * one of its kinds for each faulted request, with the same seeded generator.
 *
 * The faults: an HTML 502 page; no answer at all (`silent`, the body read in full); the usual
 * answer after a delay (`slow`); the connection dropped while the body comes in; the request
 * handled (an upload stored) and the connection dropped before the answer; an answer of 500, 503,
 * 429 or 404, 503 and 429 with `Retry-After` when one is set; the body no longer read and no answer
 * (`stall`).
 */
export class Misbehaviour {
  /** @type {MisbehaviourMode} */
  mode = 'normal';
  /** @type {string[]} */
  paths = [];
  /** how long `slow` holds each request before handling it */
  delayMs = 0;
  /** @type {Fault[]} what `mixed` picks from */
  kinds = [];
  /** @type {string[]} uploads of these file names are faulted; none named means any request */
  files = [];
  /** @type {number | null} the share of matching requests faulted; null means all */
  rate = null;
  seed = 1;
  /** @type {number | string | null} sent as `Retry-After` with 503 and 429 */
  retryAfter = null;
  #random = seededRandom(1);
  #counts = noFaults();

  /**
   * @param {unknown} request the control's JSON body
   * @returns {{ ok: true } | { ok: false, error: string }}
   */
  configure(request) {
    if (request === null || typeof request !== 'object') {
      return { ok: false, error: 'expected a JSON object' };
    }
    const { mode, paths, delayMs, kinds, files, rate, seed, retryAfter } =
      /** @type {Record<string, unknown>} */ (request);
    const known = MODES.find((candidate) => candidate === mode);
    if (!known) return { ok: false, error: `mode must be one of ${MODES.join(', ')}` };
    if (
      paths !== undefined &&
      !(Array.isArray(paths) && paths.every((p) => typeof p === 'string' && p.startsWith('/')))
    ) {
      return { ok: false, error: 'paths must be a list of path prefixes starting with "/"' };
    }
    const picksSlow =
      known === 'slow' || (known === 'mixed' && Array.isArray(kinds) && kinds.includes('slow'));
    if (picksSlow) {
      if (!Number.isInteger(delayMs) || Number(delayMs) < 1 || Number(delayMs) > MAX_DELAY_MS) {
        return { ok: false, error: `slow needs delayMs, a whole number from 1 to ${MAX_DELAY_MS}` };
      }
    } else if (delayMs !== undefined) {
      return { ok: false, error: 'delayMs belongs to the slow mode only' };
    }
    if (known === 'mixed') {
      if (!Array.isArray(kinds) || kinds.length === 0 || !kinds.every(isFault)) {
        return { ok: false, error: `mixed needs kinds, a list of ${FAULTS.join(', ')}` };
      }
    } else if (kinds !== undefined) {
      return { ok: false, error: 'kinds belongs to the mixed mode only' };
    }
    if (
      files !== undefined &&
      !(Array.isArray(files) && files.every((name) => typeof name === 'string' && name !== ''))
    ) {
      return { ok: false, error: 'files must be a list of file names' };
    }
    if (rate !== undefined && !(typeof rate === 'number' && rate > 0 && rate <= 1)) {
      return { ok: false, error: 'rate must be a number above 0 and at most 1' };
    }
    if (seed !== undefined && !Number.isInteger(seed)) {
      return { ok: false, error: 'seed must be a whole number' };
    }
    if (retryAfter !== undefined) {
      if (!TAKES_RETRY_AFTER.has(known)) {
        return { ok: false, error: 'retryAfter belongs to http503, http429 and mixed only' };
      }
      const seconds =
        Number.isInteger(retryAfter) &&
        Number(retryAfter) >= 0 &&
        Number(retryAfter) <= MAX_RETRY_AFTER_SECONDS;
      if (!seconds && !(typeof retryAfter === 'string' && retryAfter.trim() !== '')) {
        return { ok: false, error: 'retryAfter must be whole seconds or a date text' };
      }
    }
    if (known === 'normal' && (files !== undefined || rate !== undefined)) {
      return { ok: false, error: 'files and rate belong to a failing mode' };
    }
    this.mode = known;
    this.paths = known === 'normal' ? [] : [...(paths ?? [])];
    this.delayMs = picksSlow ? Number(delayMs) : 0;
    this.kinds = known === 'mixed' ? [.../** @type {Fault[]} */ (kinds)] : [];
    this.files = [.../** @type {string[]} */ (files ?? [])];
    this.rate = rate === undefined ? null : Number(rate);
    this.seed = seed === undefined ? 1 : Number(seed);
    this.retryAfter = /** @type {number | string | undefined} */ (retryAfter) ?? null;
    this.#random = seededRandom(this.seed);
    return { ok: true };
  }

  /** What the control answers: the settings in force. */
  describe() {
    return {
      mode: this.mode,
      paths: this.paths,
      ...(this.delayMs > 0 ? { delayMs: this.delayMs } : {}),
      ...(this.kinds.length > 0 ? { kinds: this.kinds } : {}),
      ...(this.files.length > 0 ? { files: this.files } : {}),
      ...(this.rate !== null ? { rate: this.rate, seed: this.seed } : {}),
      ...(this.retryAfter !== null ? { retryAfter: this.retryAfter } : {}),
    };
  }

  /**
   * @param {string} pathname
   * @returns {boolean}
   */
  #pathMatches(pathname) {
    if (this.mode === 'normal') return false;
    return this.paths.length === 0 || this.paths.some((prefix) => pathname.startsWith(prefix));
  }

  /**
   * Whether deciding about a request for `pathname` needs the name of the file it uploads.
   * @param {string} pathname
   */
  needsFileName(pathname) {
    return this.files.length > 0 && this.#pathMatches(pathname);
  }

  /**
   * The fault to give a request for `pathname` (uploading `fileName`, when known), counted, or
   * 'normal'.
   * @param {string} pathname
   * @param {string | null} [fileName]
   * @returns {'normal' | Fault}
   */
  decide(pathname, fileName = null) {
    if (!this.#pathMatches(pathname)) return 'normal';
    if (this.files.length > 0 && (fileName === null || !this.files.includes(fileName))) {
      return 'normal';
    }
    if (this.rate !== null && this.#random() >= this.rate) return 'normal';
    const fault =
      this.mode === 'mixed'
        ? (this.kinds[Math.floor(this.#random() * this.kinds.length)] ?? 'html502')
        : /** @type {Fault} */ (this.mode);
    this.#counts[fault] += 1;
    return fault;
  }

  /** How many faults of each kind were given since the last reset. */
  counts() {
    return { ...this.#counts };
  }

  reset() {
    this.mode = 'normal';
    this.paths = [];
    this.delayMs = 0;
    this.kinds = [];
    this.files = [];
    this.rate = null;
    this.seed = 1;
    this.retryAfter = null;
    this.#random = seededRandom(1);
    this.#counts = noFaults();
  }
}
