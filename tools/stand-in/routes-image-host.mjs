import { readFileSync } from 'node:fs';
import { binary, html } from './http.mjs';
import { imagePage, notFoundPage } from './pages.mjs';
import { imageLinks } from './presenters.mjs';

/** @typedef {import('./context.mjs').Context} Context */

const LOGO = readFileSync(new URL('./assets/logo.png', import.meta.url));

/** `/images/<name>.<ext>` or the thumbnail `/images/<name>.th.<ext>` */
const IMAGE_PATH = /^\/images\/([A-Za-z0-9]+)(\.th)?\.([a-z]+)$/;
const VIEW_PATH = /^\/image\/([A-Za-z0-9]+)$/;

export function logo() {
  return binary('image/png', LOGO);
}

/**
 * The stored bytes of an upload; the thumbnail is the image itself.
 * @param {Context} ctx
 */
export function imageFile(ctx) {
  const match = IMAGE_PATH.exec(ctx.url.pathname);
  const image = match ? ctx.state.images.get(match[1] ?? '') : undefined;
  if (!match || !image || image.ext !== match[3]) return html(404, notFoundPage());
  return binary(image.mimeType, image.bytes);
}

/**
 * The image's page on the service, where "View" links lead.
 * @param {Context} ctx
 */
export function imageViewPage(ctx) {
  const match = VIEW_PATH.exec(ctx.url.pathname);
  const image = match ? ctx.state.images.get(match[1] ?? '') : undefined;
  if (!image) return html(404, notFoundPage());
  return html(200, imagePage({ title: image.title, url: imageLinks(ctx.origins, image).url }));
}
