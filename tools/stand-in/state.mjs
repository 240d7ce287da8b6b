import { randomBytes, randomInt } from 'node:crypto';
import { solidPng } from './png.mjs';
import { SEED_ALBUMS, SEED_IMAGES, SEED_USERS } from './seed.mjs';

const MIB = 1024 * 1024;

/**
 * @template T
 * @typedef {{ ok: true, value: T } | { ok: false, error: string }} Result
 */

/**
 * @typedef {object} User
 * @property {number} id
 * @property {string} username
 * @property {string} password
 * @property {boolean} isPremium
 *
 * @typedef {object} StoredImage
 * @property {number} id
 * @property {string} name
 * @property {string} ext lower-case, without the dot
 * @property {string} mimeType
 * @property {string} title
 * @property {Buffer} bytes
 * @property {string | null} owner user name; null for guest uploads
 * @property {number} seq upload order, higher is newer
 * @property {string} uploadedAt ISO 8601
 *
 * @typedef {object} Album
 * @property {number} id
 * @property {string} title
 * @property {string} owner
 * @property {boolean} isPrivate
 * @property {number | null} parentId null for a top-level album, else the album or folder above
 * @property {number | null} mainAlbumId the top-level album a folder belongs to
 * @property {string[]} imageNames in the order they were added
 *
 * @typedef {object} LimitPlan
 * @property {number} maxfilesize MB of 1,048,576 bytes
 * @property {number} maxuploads
 * @property {number | null} storagelimit bytes; null means no storage figures
 *
 * @typedef {object} UploadLimits
 * @property {number} maxfilesize
 * @property {number} maxuploads
 * @property {number} [storagelimit]
 * @property {number} [storageleft]
 *
 * @typedef {object} StandInConfig
 * @property {string} wrongPasswordResponse the `response` text of a wrong-password login
 * @property {Record<string, Partial<LimitPlan>>} limits overrides by user name, or "guest"
 * @property {number | null} albumPageSize images on every album view page, whatever the
 *   request's `limit`; null keeps the request's
 *
 * @typedef {object} OfferedUpdate
 * @property {string} version
 * @property {string} notes
 * @property {string | undefined} signature the package's signature file; undefined leaves it out
 * @property {Buffer} bytes the package
 * @property {string} fileName the last segment of the package's URL
 *
 * @typedef {{ kind: 'ok', user: User, token: string }
 *   | { kind: 'wrong-password' } | { kind: 'unknown-user' } | { kind: 'missing-fields' }} LoginOutcome
 */

/** @type {Record<'guest' | 'free' | 'premium', LimitPlan>} */
export const PLANS = {
  guest: { maxfilesize: 1, maxuploads: 5, storagelimit: null },
  free: { maxfilesize: 53, maxuploads: 60, storagelimit: 100 * MIB },
  premium: { maxfilesize: 200, maxuploads: 500, storagelimit: 10 * 1024 * MIB },
};

/** @type {Record<string, string>} */
export const IMAGE_TYPES = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  ico: 'image/x-icon',
  webp: 'image/webp',
};

const NAME_ALPHABET = 'abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const FIRST_ALBUM_ID = 1000;
const FIRST_IMAGE_ID = 5000;

/**
 * The extension the service files an upload under: the text after the last ".", lower-cased, or
 * the whole name when there is no ".".
 * @param {string} filename
 */
export function extensionOf(filename) {
  return filename.slice(filename.lastIndexOf('.') + 1).toLowerCase();
}

/** @param {string} filename */
function titleOf(filename) {
  const dot = filename.lastIndexOf('.');
  return (dot > 0 ? filename.slice(0, dot) : filename).trim();
}

/**
 * Everything the stand-in service knows, in memory. Operations answer with values; nothing here
 * knows about HTTP or about the public URLs.
 */
export class ServiceState {
  constructor() {
    /** @type {Map<string, User>} keyed by lower-cased user name */
    this.users = new Map();
    /** @type {Map<string, string>} session token -> user name */
    this.sessions = new Map();
    /** @type {Map<string, StoredImage>} keyed by name */
    this.images = new Map();
    /** @type {Map<string, number>} bytes stored per owner, kept with `images` */
    this.bytesByOwner = new Map();
    /** @type {Map<number, Album>} */
    this.albums = new Map();
    /** @type {StandInConfig} */
    this.config = { wrongPasswordResponse: '', limits: {}, albumPageSize: null };
    /** @type {OfferedUpdate | null} what the updater endpoint offers; null: nothing newer */
    this.update = null;
    this.nextAlbumId = FIRST_ALBUM_ID;
    this.nextImageId = FIRST_IMAGE_ID;
    this.nextSeq = 1;
    this.reset();
  }

  /** Back to the seeded demo world: sessions, uploads, albums and configuration are dropped. */
  reset() {
    this.users.clear();
    this.sessions.clear();
    this.images.clear();
    this.bytesByOwner.clear();
    this.albums.clear();
    this.config = { wrongPasswordResponse: '', limits: {}, albumPageSize: null };
    this.update = null;
    this.nextAlbumId = FIRST_ALBUM_ID;
    this.nextImageId = FIRST_IMAGE_ID;
    this.nextSeq = 1;
    for (const user of SEED_USERS) this.users.set(user.username.toLowerCase(), { ...user });
    const seededAt = Date.parse('2024-05-01T09:00:00Z');
    for (const [index, seed] of SEED_IMAGES.entries()) {
      this.#storeImage({
        name: seed.name,
        filename: seed.filename,
        owner: seed.owner,
        bytes: solidPng(16, 16, seed.colour),
        uploadedAt: new Date(seededAt + index * 3_600_000).toISOString(),
      });
    }
    for (const seed of SEED_ALBUMS) {
      const parent = seed.parentId === null ? undefined : this.albums.get(seed.parentId);
      this.albums.set(seed.id, {
        id: seed.id,
        title: seed.title,
        owner: seed.owner,
        isPrivate: seed.isPrivate,
        parentId: seed.parentId,
        mainAlbumId: parent ? (parent.mainAlbumId ?? parent.id) : null,
        imageNames: [...seed.imageNames],
      });
    }
  }

  // ---- accounts and sessions ----

  /**
   * @param {string} username as typed; matched without regard to letter case
   * @param {string} password as typed
   * @returns {LoginOutcome}
   */
  login(username, password) {
    if (username === '' || password === '') return { kind: 'missing-fields' };
    const user = this.users.get(username.toLowerCase());
    if (!user) return { kind: 'unknown-user' };
    if (user.password !== password) return { kind: 'wrong-password' };
    const token = randomBytes(24).toString('hex');
    this.sessions.set(token, user.username);
    return { kind: 'ok', user, token };
  }

  /**
   * @param {string | null} token
   * @returns {User | null}
   */
  userForToken(token) {
    if (!token) return null;
    const username = this.sessions.get(token);
    return username === undefined ? null : (this.users.get(username) ?? null);
  }

  /**
   * Ends one session, or every session of one user; answers how many ended.
   * @param {{ token?: string, username?: string }} which
   */
  expireSessions({ token, username }) {
    let ended = 0;
    for (const [sessionToken, owner] of this.sessions) {
      const hit =
        (token !== undefined && sessionToken === token) ||
        (username !== undefined && owner === username.toLowerCase());
      if (hit) {
        this.sessions.delete(sessionToken);
        ended += 1;
      }
    }
    return ended;
  }

  // ---- limits ----

  /**
   * @param {User | null} user
   * @returns {LimitPlan}
   */
  planFor(user) {
    const base = user === null ? PLANS.guest : user.isPremium ? PLANS.premium : PLANS.free;
    const override = this.config.limits[user === null ? 'guest' : user.username] ?? {};
    return { ...base, ...override };
  }

  /** @param {string} username */
  storedBytes(username) {
    return this.bytesByOwner.get(username) ?? 0;
  }

  // Every upload checks the owner's storage: a running total keeps that check from growing with
  // the images stored.
  /** @param {StoredImage} image @param {1 | -1} sign */
  #countBytes(image, sign) {
    if (image.owner === null) return;
    const total = this.storedBytes(image.owner) + sign * image.bytes.length;
    this.bytesByOwner.set(image.owner, total);
  }

  /**
   * @param {User | null} user
   * @returns {UploadLimits}
   */
  uploadLimits(user) {
    const plan = this.planFor(user);
    /** @type {UploadLimits} */
    const limits = { maxfilesize: plan.maxfilesize, maxuploads: plan.maxuploads };
    if (user !== null && plan.storagelimit !== null) {
      limits.storagelimit = plan.storagelimit;
      limits.storageleft = Math.max(0, plan.storagelimit - this.storedBytes(user.username));
    }
    return limits;
  }

  /**
   * The largest upload the user may send, in bytes.
   * @param {User | null} user
   */
  maxFileBytes(user) {
    return Math.floor(this.planFor(user).maxfilesize * MIB);
  }

  // ---- images ----

  /**
   * Files an upload after checking it against the uploader's limits.
   * @param {{ user: User | null, filename: string, bytes: Buffer, truncated: boolean }} upload
   *   `truncated` is set when the body was cut at the size limit while being read
   * @returns {Result<StoredImage>}
   */
  addUpload({ user, filename, bytes, truncated }) {
    const ext = extensionOf(filename);
    if (!(ext in IMAGE_TYPES)) {
      return {
        ok: false,
        error: `Invalid file type. Allowed types: ${Object.keys(IMAGE_TYPES).join(', ')}`,
      };
    }
    if (bytes.length === 0) return { ok: false, error: 'The uploaded file is empty' };
    const plan = this.planFor(user);
    if (truncated || bytes.length > this.maxFileBytes(user)) {
      return { ok: false, error: `File is too large. Maximum file size is ${plan.maxfilesize} MB` };
    }
    if (user !== null && plan.storagelimit !== null) {
      const left = plan.storagelimit - this.storedBytes(user.username);
      if (bytes.length > left) return { ok: false, error: 'Not enough storage space left' };
    }
    const image = this.#storeImage({
      name: this.#freshName(),
      filename,
      owner: user?.username ?? null,
      bytes,
      uploadedAt: new Date().toISOString(),
    });
    return { ok: true, value: image };
  }

  /**
   * @param {{ name: string, filename: string, owner: string | null, bytes: Buffer,
   *   uploadedAt: string }} fields
   */
  #storeImage({ name, filename, owner, bytes, uploadedAt }) {
    const ext = extensionOf(filename);
    /** @type {StoredImage} */
    const image = {
      id: this.nextImageId++,
      name,
      ext,
      mimeType: IMAGE_TYPES[ext] ?? 'application/octet-stream',
      title: titleOf(filename) || name,
      bytes,
      owner,
      seq: this.nextSeq++,
      uploadedAt,
    };
    this.images.set(name, image);
    this.#countBytes(image, 1);
    return image;
  }

  #freshName() {
    for (;;) {
      let name = '';
      for (let i = 0; i < 7; i += 1) name += NAME_ALPHABET[randomInt(NAME_ALPHABET.length)];
      if (!this.images.has(name)) return name;
    }
  }

  /**
   * The user's images in the order asked for; newest first by default.
   * @param {User} user
   * @param {{ sort?: string, order?: string }} [ordering]
   */
  imagesOf(user, { sort = 'uploaded', order = 'desc' } = {}) {
    const mine = [...this.images.values()].filter((image) => image.owner === user.username);
    /** @type {(a: StoredImage, b: StoredImage) => number} */
    const compare =
      sort === 'title'
        ? (a, b) => a.title.localeCompare(b.title) || a.seq - b.seq
        : sort === 'size'
          ? (a, b) => a.bytes.length - b.bytes.length || a.seq - b.seq
          : (a, b) => a.seq - b.seq;
    mine.sort(compare);
    if (order !== 'asc') mine.reverse();
    return mine;
  }

  /**
   * @param {User} user
   * @param {string} query matched as a substring of the title, without regard to letter case
   */
  searchImages(user, query) {
    const needle = query.toLowerCase();
    return this.imagesOf(user).filter((image) => image.title.toLowerCase().includes(needle));
  }

  /**
   * Deletes one of the user's own images; someone else's image counts as not found.
   * @param {User} user
   * @param {string} id
   * @returns {Result<StoredImage>}
   */
  deleteImage(user, id) {
    const image = [...this.images.values()].find((candidate) => String(candidate.id) === id);
    if (!image || image.owner !== user.username) return { ok: false, error: 'Image not found' };
    this.images.delete(image.name);
    this.#countBytes(image, -1);
    for (const album of this.albums.values()) {
      album.imageNames = album.imageNames.filter((name) => name !== image.name);
    }
    return { ok: true, value: image };
  }

  // ---- albums and folders ----

  /**
   * An album or folder of the user's, by id as text or number.
   * @param {User} user
   * @param {unknown} id
   * @returns {Album | undefined}
   */
  albumOf(user, id) {
    if (typeof id !== 'string' && typeof id !== 'number') return undefined;
    const text = String(id).trim();
    if (!/^\d+$/.test(text)) return undefined;
    const album = this.albums.get(Number(text));
    return album && album.owner === user.username ? album : undefined;
  }

  /** @param {User} user */
  topLevelAlbums(user) {
    return [...this.albums.values()].filter(
      (album) => album.owner === user.username && album.parentId === null,
    );
  }

  /** @param {Album} album */
  childrenOf(album) {
    return [...this.albums.values()].filter((child) => child.parentId === album.id);
  }

  /** @param {Album} album */
  imagesIn(album) {
    return album.imageNames
      .map((name) => this.images.get(name))
      .filter(/** @returns {image is StoredImage} */ (image) => image !== undefined);
  }

  /**
   * @param {User} user
   * @param {unknown} title
   * @param {unknown} isPrivate
   * @returns {Result<Album>}
   */
  createAlbum(user, title, isPrivate) {
    const clean = typeof title === 'string' ? title.trim() : '';
    if (clean === '') return { ok: false, error: 'Album title is required' };
    /** @type {Album} */
    const album = {
      id: this.nextAlbumId++,
      title: clean,
      owner: user.username,
      isPrivate: isPrivate === true,
      parentId: null,
      mainAlbumId: null,
      imageNames: [],
    };
    this.albums.set(album.id, album);
    return { ok: true, value: album };
  }

  /**
   * A folder is an album with a parent. The parent is `parentId`, or the main album when the
   * parent is left empty.
   * @param {User} user
   * @param {{ name: unknown, mainAlbumId: unknown, parentId: unknown }} request
   * @returns {Result<Album>}
   */
  createFolder(user, { name, mainAlbumId, parentId }) {
    const clean = typeof name === 'string' ? name.trim() : '';
    if (clean === '') return { ok: false, error: 'Folder name is required' };
    const parentMissing = parentId === '' || parentId === undefined || parentId === null;
    const parent = this.albumOf(user, parentMissing ? mainAlbumId : parentId);
    if (!parent) return { ok: false, error: 'Parent album not found' };
    /** @type {Album} */
    const folder = {
      id: this.nextAlbumId++,
      title: clean,
      owner: user.username,
      isPrivate: parent.isPrivate,
      parentId: parent.id,
      mainAlbumId: parent.mainAlbumId ?? parent.id,
      imageNames: [],
    };
    this.albums.set(folder.id, folder);
    return { ok: true, value: folder };
  }

  /**
   * Puts a new upload into an album or folder of the user's. Its name is fresh, so it cannot be
   * there already: no search of the album, which would grow with every upload into it.
   * @param {Album} album
   * @param {StoredImage} image
   */
  placeUpload(album, image) {
    album.imageNames.push(image.name);
  }

  /**
   * Puts images into an album or folder of the user's, by name. Names that are not the user's
   * images, or already in the album, are skipped; the answer counts the images added.
   * @param {User} user
   * @param {Album} album
   * @param {string[]} names
   */
  addImages(user, album, names) {
    let added = 0;
    for (const name of names) {
      const image = this.images.get(name);
      if (!image || image.owner !== user.username || album.imageNames.includes(name)) continue;
      album.imageNames.push(name);
      added += 1;
    }
    return added;
  }

  /**
   * Many images at once for a user, newest last, each a small PNG of its own colour titled
   * "Seeded image <n>"; with an album of the user's they are put into it as well.
   * @param {User} user
   * @param {number} count
   * @param {Album | undefined} album
   * @returns {string[]} the new images' names
   */
  seedImages(user, count, album) {
    const names = [];
    const start = this.images.size;
    for (let i = 0; i < count; i += 1) {
      const n = start + i;
      const image = this.#storeImage({
        name: this.#freshName(),
        filename: `Seeded image ${String(i + 1).padStart(4, '0')}.png`,
        owner: user.username,
        bytes: solidPng(16, 16, [(n * 37) % 256, (n * 71) % 256, (n * 113) % 256]),
        uploadedAt: new Date().toISOString(),
      });
      names.push(image.name);
    }
    if (album) album.imageNames.push(...names);
    return names;
  }

  /** A plain picture of everything stored, for end-to-end checks. */
  snapshot() {
    return {
      users: [...this.users.values()].map((user) => ({
        id: user.id,
        username: user.username,
        is_premium: user.isPremium,
        sessions: [...this.sessions.values()].filter((owner) => owner === user.username).length,
        stored_bytes: this.storedBytes(user.username),
      })),
      albums: [...this.albums.values()].map((album) => ({
        id: album.id,
        title: album.title,
        owner: album.owner,
        is_private: album.isPrivate,
        parent_id: album.parentId,
        main_album_id: album.mainAlbumId,
        images: [...album.imageNames],
      })),
      images: [...this.images.values()].map((image) => ({
        id: image.id,
        name: image.name,
        title: image.title,
        ext: image.ext,
        owner: image.owner,
        size: image.bytes.length,
        uploaded_at: image.uploadedAt,
      })),
      config: this.config,
    };
  }
}
