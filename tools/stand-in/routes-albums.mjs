import { readJsonObject, requireUser } from './context.mjs';
import { positiveInt } from './format.mjs';
import { json, refusal } from './http.mjs';
import { albumImageRecord, albumRecord, folderRecord, paginate } from './presenters.mjs';

/** @typedef {import('./context.mjs').Context} Context */

const DEFAULT_VIEW_LIMIT = 50;
const MAX_LIMIT = 100;

/**
 * GET: `action=list`, or `id=..&mode=view` with `pagenum` and `limit`. Folders are albums with a
 * parent, so a folder id can be viewed like an album id. Folders come on every page; only the
 * images are paged.
 * @param {Context} ctx
 */
export function getAlbum(ctx) {
  const auth = requireUser(ctx);
  if (!auth.ok) return auth.answer;
  const { user } = auth;
  const query = ctx.url.searchParams;

  if (query.get('action') === 'list') {
    return json(200, {
      success: true,
      data: { albums: ctx.state.topLevelAlbums(user).map(albumRecord) },
    });
  }
  if (!query.has('id')) return refusal(400, 'Unknown action');

  const album = ctx.state.albumOf(user, query.get('id'));
  if (!album) return refusal(404, 'Album not found');
  const page = positiveInt(query.get('pagenum'), 1, Number.MAX_SAFE_INTEGER);
  const limit =
    ctx.state.config.albumPageSize ??
    positiveInt(query.get('limit'), DEFAULT_VIEW_LIMIT, MAX_LIMIT);
  const { slice, pagination } = paginate(ctx.state.imagesIn(album), page, limit);
  return json(200, {
    success: true,
    data: {
      album: { ...albumRecord(album), parent_id: album.parentId },
      folders: ctx.state.childrenOf(album).map(folderRecord),
      images: slice.map((image) => albumImageRecord(ctx.origins, image)),
      pagination,
    },
  });
}

/**
 * POST with a JSON body: `create_album`, `create_folder` or `add_images`.
 * @param {Context} ctx
 */
export async function postAlbum(ctx) {
  const auth = requireUser(ctx);
  const body = await readJsonObject(ctx);
  if (!auth.ok) return auth.answer;
  if (!body.ok) return refusal(400, body.error);
  const { user } = auth;
  const request = body.value;

  switch (request.action) {
    case 'create_album': {
      const created = ctx.state.createAlbum(user, request.title, request.is_private);
      if (!created.ok) return json(200, { success: false, error: created.error });
      return json(200, { success: true, data: { album: albumRecord(created.value) } });
    }
    case 'create_folder': {
      const created = ctx.state.createFolder(user, {
        name: request.name,
        mainAlbumId: request.main_album_id,
        parentId: request.parent_id,
      });
      if (!created.ok) return json(200, { success: false, error: created.error });
      return json(200, { success: true, data: { folder: folderRecord(created.value) } });
    }
    case 'add_images': {
      const album = ctx.state.albumOf(user, request.album_id);
      if (!album) return json(200, { success: false, error: 'Album not found' });
      const names = request.image_ids;
      if (!Array.isArray(names) || !names.every((name) => typeof name === 'string')) {
        return json(200, { success: false, error: 'image_ids must be a list of image names' });
      }
      return json(200, { success: true, data: { added: ctx.state.addImages(user, album, names) } });
    }
    default:
      return refusal(400, 'Unknown action');
  }
}
