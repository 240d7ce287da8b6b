import { formatSize } from './format.mjs';

/**
 * The service's JSON forms of stored things. Links are built from the public origins, so they
 * stay right when the image host is a different origin from the service.
 * @typedef {import('./context.mjs').Origins} Origins
 * @typedef {import('./state.mjs').StoredImage} StoredImage
 * @typedef {import('./state.mjs').Album} Album
 * @typedef {import('./state.mjs').User} User
 */

/**
 * @param {Origins} origins
 * @param {StoredImage} image
 */
export function imageLinks(origins, image) {
  return {
    url: `${origins.imageHost}/images/${image.name}.${image.ext}`,
    thumbnail_url: `${origins.imageHost}/images/${image.name}.th.${image.ext}`,
    view_url: `${origins.service}/image/${image.name}`,
  };
}

/**
 * An entry of the user's image list.
 * @param {Origins} origins
 * @param {StoredImage} image
 */
export function myImageRecord(origins, image) {
  const links = imageLinks(origins, image);
  return {
    id: image.id,
    name: image.name,
    title: image.title,
    thumbnail: links.thumbnail_url,
    size: image.bytes.length,
    size_formatted: formatSize(image.bytes.length),
    full_url: links.url,
    view_url: links.view_url,
    uploaded_at: image.uploadedAt,
  };
}

/**
 * An image as an album view lists it.
 * @param {Origins} origins
 * @param {StoredImage} image
 */
export function albumImageRecord(origins, image) {
  const links = imageLinks(origins, image);
  return {
    id: image.id,
    name: image.name,
    title: image.title,
    url: links.url,
    view_url: links.view_url,
    thumbnail_url: links.thumbnail_url,
  };
}

/** @param {Album} album */
export function albumRecord(album) {
  return { id: album.id, title: album.title, is_private: album.isPrivate };
}

/**
 * @param {Album} folder
 */
export function folderRecord(folder) {
  return {
    id: folder.id,
    name: folder.title,
    parent_id: folder.parentId,
    files_count: folder.imageNames.length,
  };
}

/**
 * The `user` record of the upload information; a guest when `user` is null.
 * @param {User | null} user
 */
export function userInfoRecord(user) {
  const premium = user?.isPremium ?? false;
  return {
    logged_in: user !== null,
    is_premium: premium,
    id: user?.id ?? null,
    username: user?.username ?? '',
    features: { color: premium, title: premium },
  };
}

/**
 * One page of a list, counted from 1; `total_pages` is at least 1.
 * @template T
 * @param {T[]} items
 * @param {number} page
 * @param {number} limit
 */
export function paginate(items, page, limit) {
  return {
    slice: items.slice((page - 1) * limit, page * limit),
    pagination: {
      total_pages: Math.max(1, Math.ceil(items.length / limit)),
      current_page: page,
      total: items.length,
      limit,
    },
  };
}
