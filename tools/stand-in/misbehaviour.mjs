/** @typedef {'normal' | 'html502' | 'silent' | 'slow'} MisbehaviourMode */

export const MODES = /** @type {const} */ (['normal', 'html502', 'silent', 'slow']);

const MAX_DELAY_MS = 60_000;

/**
 * How the service endpoints fail on purpose: every request whose path starts with one of the
 * prefixes (all requests when there are none) gets an HTML 502 page, no answer at all, or its
 * usual answer only after a delay.
 */
export class Misbehaviour {
  /** @type {MisbehaviourMode} */
  mode = 'normal';
  /** @type {string[]} */
  paths = [];
  /** how long `slow` holds each request before handling it */
  delayMs = 0;

  /**
   * @param {unknown} request the control's JSON body
   * @returns {{ ok: true } | { ok: false, error: string }}
   */
  configure(request) {
    if (request === null || typeof request !== 'object') {
      return { ok: false, error: 'expected a JSON object' };
    }
    const { mode, paths, delayMs } = /** @type {{ mode?: unknown, paths?: unknown,
      delayMs?: unknown }} */ (request);
    const known = MODES.find((candidate) => candidate === mode);
    if (!known) return { ok: false, error: `mode must be one of ${MODES.join(', ')}` };
    if (
      paths !== undefined &&
      !(Array.isArray(paths) && paths.every((p) => typeof p === 'string' && p.startsWith('/')))
    ) {
      return { ok: false, error: 'paths must be a list of path prefixes starting with "/"' };
    }
    const delayGiven = delayMs !== undefined;
    if (known === 'slow') {
      if (!Number.isInteger(delayMs) || Number(delayMs) < 1 || Number(delayMs) > MAX_DELAY_MS) {
        return { ok: false, error: `slow needs delayMs, a whole number from 1 to ${MAX_DELAY_MS}` };
      }
    } else if (delayGiven) {
      return { ok: false, error: 'delayMs belongs to the slow mode only' };
    }
    this.mode = known;
    this.paths = known === 'normal' ? [] : [...(paths ?? [])];
    this.delayMs = known === 'slow' ? Number(delayMs) : 0;
    return { ok: true };
  }

  /**
   * The failure to apply to a request for `pathname`, or 'normal'.
   * @param {string} pathname
   * @returns {MisbehaviourMode}
   */
  modeFor(pathname) {
    if (this.mode === 'normal') return 'normal';
    if (this.paths.length === 0) return this.mode;
    return this.paths.some((prefix) => pathname.startsWith(prefix)) ? this.mode : 'normal';
  }

  reset() {
    this.mode = 'normal';
    this.paths = [];
    this.delayMs = 0;
  }
}
