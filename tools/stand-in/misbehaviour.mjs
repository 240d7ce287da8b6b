/** @typedef {'normal' | 'html502' | 'silent'} MisbehaviourMode */

export const MODES = /** @type {const} */ (['normal', 'html502', 'silent']);

/**
 * How the service endpoints fail on purpose: every request whose path starts with one of the
 * prefixes (all requests when there are none) gets an HTML 502 page, or no answer at all.
 */
export class Misbehaviour {
  /** @type {MisbehaviourMode} */
  mode = 'normal';
  /** @type {string[]} */
  paths = [];

  /**
   * @param {unknown} request the control's JSON body
   * @returns {{ ok: true } | { ok: false, error: string }}
   */
  configure(request) {
    if (request === null || typeof request !== 'object') {
      return { ok: false, error: 'expected a JSON object' };
    }
    const { mode, paths } = /** @type {{ mode?: unknown, paths?: unknown }} */ (request);
    const known = MODES.find((candidate) => candidate === mode);
    if (!known) return { ok: false, error: `mode must be one of ${MODES.join(', ')}` };
    if (
      paths !== undefined &&
      !(Array.isArray(paths) && paths.every((p) => typeof p === 'string' && p.startsWith('/')))
    ) {
      return { ok: false, error: 'paths must be a list of path prefixes starting with "/"' };
    }
    this.mode = known;
    this.paths = known === 'normal' ? [] : [...(paths ?? [])];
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
  }
}
