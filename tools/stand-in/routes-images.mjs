import { readBody, requireUser } from './context.mjs';
import { positiveInt } from './format.mjs';
import { json, refusal } from './http.mjs';
import { myImageRecord, paginate } from './presenters.mjs';

/** @typedef {import('./context.mjs').Context} Context */

const DEFAULT_LIMIT = 20;
const MAX_LIMIT = 100;

/**
 * `action=list` pages through the user's images (newest first unless `sort`/`order` say
 * otherwise); `action=search` gives one batch whose titles contain `query`.
 * @param {Context} ctx
 */
export function myImages(ctx) {
  const auth = requireUser(ctx);
  if (!auth.ok) return auth.answer;
  const { user } = auth;
  const query = ctx.url.searchParams;
  const limit = positiveInt(query.get('limit'), DEFAULT_LIMIT, MAX_LIMIT);
  const toRecord = (/** @type {import('./state.mjs').StoredImage} */ image) =>
    myImageRecord(ctx.origins, image);

  switch (query.get('action')) {
    case 'list': {
      const page = positiveInt(query.get('pagenum'), 1, Number.MAX_SAFE_INTEGER);
      const images = ctx.state.imagesOf(user, {
        sort: query.get('sort') ?? undefined,
        order: query.get('order') ?? undefined,
      });
      const { slice, pagination } = paginate(images, page, limit);
      return json(200, { success: true, data: slice.map(toRecord), pagination });
    }
    case 'search': {
      const text = (query.get('query') ?? '').trim();
      if (text === '') return json(200, { success: false, error: 'Search query is required' });
      const found = ctx.state.searchImages(user, text);
      return json(200, { success: true, data: found.slice(0, limit).map(toRecord) });
    }
    default:
      return refusal(400, 'Unknown action');
  }
}

/**
 * Deletes one image of the user's, named by the query key `id`; the form body must confirm.
 * @param {Context} ctx
 */
export async function deleteImage(ctx) {
  const auth = requireUser(ctx);
  const body = await readBody(ctx);
  if (!auth.ok) return auth.answer;
  if (!body.ok) return refusal(413, body.error);
  const form = new URLSearchParams(body.text);
  if (form.get('confirm') !== 'yes') return json(200, { success: false, error: 'Not confirmed' });
  const id = ctx.url.searchParams.get('id') ?? '';
  if (id === '') return json(200, { success: false, error: 'Image id is required' });
  const deleted = ctx.state.deleteImage(auth.user, id);
  if (!deleted.ok) return json(200, { success: false, error: deleted.error });
  return json(200, { success: true });
}
