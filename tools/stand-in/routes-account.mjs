import { readBody, tokenOf } from './context.mjs';
import { binary, html, json } from './http.mjs';
import { registerPage } from './pages.mjs';
import { userInfoRecord } from './presenters.mjs';

/** @typedef {import('./context.mjs').Context} Context */

/**
 * Upload information. An unknown or expired token gets the guest answer, which is how the client
 * learns that its session is over.
 * @param {Context} ctx
 */
export function getUserUploadInfo(ctx) {
  const user = ctx.state.userForToken(tokenOf(ctx));
  return json(200, {
    status: 200,
    user: userInfoRecord(user),
    upload: { limits: ctx.state.uploadLimits(user) },
  });
}

/**
 * Login from a form body. Codes: "0" success, "1" unknown user, "2" wrong password, "3" a field
 * missing.
 * @param {Context} ctx
 */
export async function login(ctx) {
  if (!ctx.url.searchParams.has('json')) {
    return html(200, '<!DOCTYPE html><title>Login - Tavrin</title><form method="post"></form>');
  }
  const body = await readBody(ctx);
  if (!body.ok) return json(413, { code: '3', response: body.error });
  const form = new URLSearchParams(body.text);
  const outcome = ctx.state.login(form.get('username') ?? '', form.get('password') ?? '');
  switch (outcome.kind) {
    case 'ok':
      return json(200, {
        code: '0',
        response: 'Login successful',
        app: { id: outcome.user.id, username: outcome.user.username, token: outcome.token },
      });
    case 'wrong-password':
      return json(200, { code: '2', response: ctx.state.config.wrongPasswordResponse });
    case 'unknown-user':
      return json(200, { code: '1', response: 'No account with this username was found' });
    case 'missing-fields':
      return json(200, { code: '3', response: 'Username and password are required' });
  }
}

/** @param {Context} ctx */
export function register(ctx) {
  return html(200, registerPage(`${ctx.origins.imageHost}/resources/images/logo.png`));
}

/** @param {Context} ctx */
export function versionCheck(ctx) {
  const query = ctx.url.searchParams;
  return json(200, {
    success: true,
    latest_version: '1.0.0',
    update_available: false,
    os: query.get('os') ?? '',
    v: query.get('v') ?? '',
  });
}

/**
 * The updater asks here; "204 No Content" tells it there is nothing newer, else the offer
 * {version, notes, url, signature} names the package to download.
 * @param {Context} ctx
 */
export function desktopUpdate(ctx) {
  const update = ctx.state.update;
  if (!update) return { status: 204 };
  return json(200, {
    version: update.version,
    notes: update.notes,
    url: `${ctx.origins.service}/desktop/package/${update.fileName}`,
    ...(update.signature === undefined ? {} : { signature: update.signature }),
  });
}

/**
 * The offered package's bytes.
 * @param {Context} ctx
 */
export function desktopPackage(ctx) {
  const update = ctx.state.update;
  if (!update || ctx.url.pathname !== `/desktop/package/${update.fileName}`) {
    return { status: 404 };
  }
  return binary('application/octet-stream', update.bytes);
}
