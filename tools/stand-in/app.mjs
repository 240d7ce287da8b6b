import { handleControl } from './controls.mjs';
import { corsHeaders, preflightHeaders } from './cors.mjs';
import { drain, html, refusal, send } from './http.mjs';
import { peekFileName } from './multipart.mjs';
import { badGatewayPage, errorPage } from './pages.mjs';
import { dispatch } from './router.mjs';

/**
 * @typedef {object} AppDeps
 * @property {import('./state.mjs').ServiceState} state
 * @property {import('./request-log.mjs').RequestLog} log
 * @property {import('./misbehaviour.mjs').Misbehaviour} misbehaviour
 * @property {import('./context.mjs').Origins} origins filled in once the ports are known
 * @property {ReadonlySet<string>} allowedOrigins
 * @property {boolean} verbose
 * @property {(line: string) => void} print
 * @property {Set<import('node:net').Socket>} heldSockets connections left unanswered on purpose
 */

/**
 * @param {string | undefined} target the request target
 */
function parseTarget(target) {
  return new URL(
    target?.startsWith('/') ? `http://stand-in.invalid${target}` : 'http://stand-in.invalid/',
  );
}

const ANSWERED_STATUS = { html502: 502, http500: 500, http503: 503, http429: 429, http404: 404 };

/**
 * Gives `req` the fault `fault`, other than `slow` and `drop-after-body`, which handle it.
 * @param {import('node:http').IncomingMessage} req
 * @param {import('node:http').ServerResponse} res
 * @param {import('./misbehaviour.mjs').Fault} fault
 * @param {{ misbehaviour: import('./misbehaviour.mjs').Misbehaviour,
 *   cors: Record<string, string>, heldSockets: Set<import('node:net').Socket> }} deps
 */
async function misbehave(req, res, fault, { misbehaviour, cors, heldSockets }) {
  const hold = () => {
    heldSockets.add(req.socket);
    req.socket.once('close', () => heldSockets.delete(req.socket));
  };
  if (fault === 'stall') {
    req.pause();
    hold();
    return;
  }
  if (fault === 'drop-mid-body') {
    // One piece of the body is taken first, so the client has begun sending when it breaks.
    if (!req.readableEnded) {
      await new Promise((resolve) => {
        req.once('data', resolve);
        req.once('end', resolve);
      });
    }
    req.socket.destroy();
    return;
  }
  await drain(req);
  if (fault === 'silent') {
    hold();
    return;
  }
  const status = /** @type {Record<string, number>} */ (ANSWERED_STATUS)[fault] ?? 500;
  const answer = html(status, fault === 'html502' ? badGatewayPage() : errorPage(status));
  if ((fault === 'http503' || fault === 'http429') && misbehaviour.retryAfter !== null) {
    answer.headers = { 'Retry-After': String(misbehaviour.retryAfter) };
  }
  send(res, answer, cors);
}

/**
 * The request handler shared by the service listener and the image-host listener.
 * @param {AppDeps} deps
 * @returns {(req: import('node:http').IncomingMessage, res: import('node:http').ServerResponse)
 *   => Promise<void>}
 */
export function createRequestHandler(deps) {
  const { state, log, misbehaviour, origins, allowedOrigins, verbose, print, heldSockets } = deps;

  return async (req, res) => {
    /** @type {URL} */
    let url;
    try {
      url = parseTarget(req.url);
    } catch {
      send(res, refusal(400, 'Bad request target'), {});
      return;
    }
    // Method and path only: queries, headers and bodies may carry tokens and passwords.
    if (verbose) print(`${req.method} ${url.pathname}`);
    const cors = corsHeaders(req.headers.origin, allowedOrigins);

    try {
      if (url.pathname.startsWith('/__')) {
        send(res, await handleControl(req, url, { state, log, misbehaviour }), cors);
        return;
      }
      const entry = log.record(req, url);
      if (req.method === 'OPTIONS') {
        await drain(req);
        send(res, { status: 204 }, preflightHeaders(req.headers.origin, allowedOrigins));
        return;
      }
      // Preflights above still succeed, so the page can read a misbehaving answer.
      const fileName = misbehaviour.needsFileName(url.pathname) ? await peekFileName(req) : null;
      const fault = misbehaviour.decide(url.pathname, fileName);
      entry.fault = fault === 'normal' ? null : fault;
      if (fault === 'slow') {
        await new Promise((resolve) => setTimeout(resolve, misbehaviour.delayMs));
      } else if (fault === 'drop-after-body') {
        await dispatch({ req, url, entry, state, origins });
        req.socket.destroy();
        return;
      } else if (fault !== 'normal') {
        await misbehave(req, res, fault, { misbehaviour, cors, heldSockets });
        return;
      }
      send(res, await dispatch({ req, url, entry, state, origins }), cors);
    } catch (error) {
      print(`stand-in: ${req.method} ${url.pathname} failed: ${String(error)}`);
      if (!res.headersSent) send(res, refusal(500, 'Internal server error'), cors);
      else res.destroy();
    }
  };
}
