import { tokenOf } from './context.mjs';
import { json } from './http.mjs';
import { readMultipart } from './multipart.mjs';
import { imageLinks } from './presenters.mjs';

/** @typedef {import('./context.mjs').Context} Context */

/**
 * @param {number} code
 * @param {string} status
 */
function failed(code, status) {
  return json(200, { files: { code, status } });
}

/**
 * Multipart upload of the part `file`, optionally into the album or folder named by `albumid`.
 * Guests may upload; a token that is sent but not known is refused rather than silently treated
 * as a guest, so a stale session shows up as a failed upload.
 * @param {Context} ctx
 */
export async function uploadFile(ctx) {
  const token = tokenOf(ctx);
  const user = ctx.state.userForToken(token);
  const form = await readMultipart(ctx.req, { maxFileBytes: ctx.state.maxFileBytes(user) });
  if (!form.ok) return failed(400, `Invalid upload: ${form.error}`);
  ctx.entry.parts = form.parts;
  if (token !== null && user === null) {
    return failed(401, 'Your session has expired. Please log in again.');
  }
  const file = form.files.find((part) => part.name === 'file');
  if (!file) return failed(400, 'No file was uploaded');

  const stored = ctx.state.addUpload({
    user,
    filename: file.filename,
    bytes: file.bytes,
    truncated: file.truncated,
  });
  if (!stored.ok) return failed(400, stored.error);
  const image = stored.value;

  const albumId = form.fields.get('albumid');
  const album = user && albumId !== undefined ? ctx.state.albumOf(user, albumId) : undefined;
  if (album) ctx.state.placeUpload(album, image);

  return json(200, {
    files: {
      code: 200,
      status: 'Upload successful',
      id: image.id,
      name: image.name,
      ...imageLinks(ctx.origins, image),
      size: image.bytes.length,
      album_id: album?.id ?? null,
    },
  });
}
