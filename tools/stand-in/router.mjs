import { html, refusal } from './http.mjs';
import { notFoundPage } from './pages.mjs';
import {
  desktopPackage,
  desktopUpdate,
  getUserUploadInfo,
  login,
  register,
  versionCheck,
} from './routes-account.mjs';
import { getAlbum, postAlbum } from './routes-albums.mjs';
import { imageFile, imageViewPage, logo } from './routes-image-host.mjs';
import { deleteImage, myImages } from './routes-images.mjs';
import { uploadFile } from './routes-upload.mjs';

/**
 * @typedef {import('./context.mjs').Context} Context
 * @typedef {(ctx: Context) => import('./http.mjs').Answer
 *   | Promise<import('./http.mjs').Answer>} Handler
 * @typedef {{ path: string | RegExp, methods: Record<string, Handler> }} Route
 */

/** @type {Route[]} */
const ROUTES = [
  { path: '/api/get_user_upload_info', methods: { GET: getUserUploadInfo } },
  { path: '/login', methods: { POST: login } },
  { path: '/api/upload/file/json', methods: { POST: uploadFile } },
  { path: '/api/album', methods: { GET: getAlbum, POST: postAlbum } },
  { path: '/api/myimages', methods: { GET: myImages } },
  { path: '/api/delete', methods: { POST: deleteImage } },
  { path: '/api/desktop_vercheck', methods: { GET: versionCheck } },
  { path: '/register', methods: { GET: register } },
  { path: '/resources/images/logo.png', methods: { GET: logo } },
  { path: /^\/images\/[^/]+$/, methods: { GET: imageFile } },
  { path: /^\/image\/[^/]+$/, methods: { GET: imageViewPage } },
  { path: /^\/desktop\/update\//, methods: { GET: desktopUpdate } },
  { path: /^\/desktop\/package\/[^/]+$/, methods: { GET: desktopPackage } },
];

/**
 * @param {string} pathname
 * @returns {Route | undefined}
 */
function routeFor(pathname) {
  const path = pathname.length > 1 ? pathname.replace(/\/+$/, '') : pathname;
  return ROUTES.find((route) =>
    typeof route.path === 'string' ? route.path === path : route.path.test(path),
  );
}

/**
 * Runs the handler of a service or image-host path.
 * @param {Context} ctx
 * @returns {Promise<import('./http.mjs').Answer>}
 */
export async function dispatch(ctx) {
  const route = routeFor(ctx.url.pathname);
  if (!route) {
    return ctx.url.pathname.startsWith('/api/')
      ? refusal(404, 'Not found')
      : html(404, notFoundPage());
  }
  const method = ctx.req.method === 'HEAD' ? 'GET' : (ctx.req.method ?? '');
  const handler = route.methods[method];
  if (!handler) {
    const answer = refusal(405, 'Method not allowed');
    answer.headers = { Allow: Object.keys(route.methods).join(', ') };
    return answer;
  }
  return handler(ctx);
}
