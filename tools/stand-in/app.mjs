import { handleControl } from './controls.mjs';
import { corsHeaders, preflightHeaders } from './cors.mjs';
import { drain, html, refusal, send } from './http.mjs';
import { badGatewayPage } from './pages.mjs';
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
      const mode = misbehaviour.modeFor(url.pathname);
      if (mode === 'slow') {
        await new Promise((resolve) => setTimeout(resolve, misbehaviour.delayMs));
      } else if (mode !== 'normal') {
        await drain(req);
        if (mode === 'html502') {
          send(res, html(502, badGatewayPage()), cors);
        } else {
          heldSockets.add(req.socket);
          req.socket.once('close', () => heldSockets.delete(req.socket));
        }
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
