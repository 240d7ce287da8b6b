// Reading the service's answers. Each reader takes any JSON value (null, a list, a number, a text
// or a record of any shape) and gives back a typed value; none of them throws, so an odd answer
// always ends on its caller's failure path. The success rule of each endpoint lives here, beside
// the reading of its fields.
import type {
  AlbumContents,
  AlbumEntry,
  AlbumFolder,
  AlbumImage,
  CreateAlbumReading,
  LoginReading,
  MyImage,
  MyImagesPage,
  UploadInfoAnswer,
  UploadLimits,
  UploadReading,
  UserInfo,
} from './types';
import { shortReason } from './short-reason';

type JsonRecord = Record<string, unknown>;

export function isRecord(value: unknown): value is JsonRecord {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

// Ids and names may arrive as numbers; the page handles them as text.
export function textOf(value: unknown): string {
  return typeof value === 'string' || typeof value === 'number' ? String(value) : '';
}

// Counts may arrive as numeric text; anything else is absent.
function numberOf(value: unknown): number | undefined {
  if (typeof value === 'number') return Number.isFinite(value) ? value : undefined;
  if (typeof value !== 'string' || value.trim() === '') return undefined;
  const parsed = Number(value);
  return Number.isFinite(parsed) ? parsed : undefined;
}

// Flags of a record (`is_private`, `logged_in`, ...) may arrive as booleans, as 1 and 0, or as
// those numbers in text; anything else is absent. (`success` keeps its strict rule: see isSuccess.)
export function flagOf(value: unknown): boolean | undefined {
  if (value === true || value === 1 || value === '1') return true;
  if (value === false || value === 0 || value === '0') return false;
  return undefined;
}

function recordAt(record: JsonRecord, key: string): JsonRecord | undefined {
  const value = record[key];
  return isRecord(value) ? value : undefined;
}

function listAt(record: JsonRecord | undefined, key: string): unknown[] {
  const value = record?.[key];
  return Array.isArray(value) ? value : [];
}

// Keeps only the keys whose value could be read, so an absent field stays absent.
function present<T extends object>(fields: T): T {
  return Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined)) as T;
}

function isSuccess(answer: unknown): answer is JsonRecord {
  return isRecord(answer) && answer.success === true;
}

function hasId(entry: unknown): entry is JsonRecord {
  return isRecord(entry) && textOf(entry.id) !== '';
}

export function readUserInfo(value: JsonRecord): UserInfo {
  const features = recordAt(value, 'features');
  return present({
    logged_in: flagOf(value.logged_in),
    is_premium: flagOf(value.is_premium),
    id: typeof value.id === 'string' || typeof value.id === 'number' ? value.id : undefined,
    username: typeof value.username === 'string' ? value.username : undefined,
    features: features && present({ color: flagOf(features.color), title: flagOf(features.title) }),
  });
}

export function readUploadLimits(value: JsonRecord): UploadLimits {
  return present({
    maxfilesize: numberOf(value.maxfilesize),
    maxuploads: numberOf(value.maxuploads),
    storagelimit: numberOf(value.storagelimit),
    storageleft: numberOf(value.storageleft),
  });
}

// Null when the answer is not a record at all.
export function readUploadInfo(answer: unknown): UploadInfoAnswer | null {
  if (!isRecord(answer)) return null;
  const user = recordAt(answer, 'user');
  const upload = recordAt(answer, 'upload');
  const limits = upload && recordAt(upload, 'limits');
  return present({
    status: typeof answer.status === 'number' ? answer.status : undefined,
    user: user && readUserInfo(user),
    upload: upload && present({ limits: limits && readUploadLimits(limits) }),
  });
}

// Success is the text code "0" with an `app` that carries a session token.
export function readLoginAnswer(answer: unknown): LoginReading {
  const record = isRecord(answer) ? answer : {};
  const app = recordAt(record, 'app');
  const token = app && typeof app.token === 'string' ? app.token : '';
  if (record.code === '0' && app && token) {
    return { kind: 'success', id: textOf(app.id), username: textOf(app.username), token };
  }
  const response = typeof record.response === 'string' ? record.response : '';
  return { kind: record.code === '2' ? 'wrong-credentials' : 'refused', response };
}

// Success is `files.code` 200 as a number or as text; a refusal carries `files.status`.
export function readUploadAnswer(answer: unknown): UploadReading {
  const files = isRecord(answer) ? recordAt(answer, 'files') : undefined;
  if (!files) return { kind: 'unreadable' };
  if (files.code !== 200 && files.code !== '200') {
    return {
      kind: 'refused',
      status: typeof files.status === 'string' ? shortReason(files.status) : '',
    };
  }
  return {
    kind: 'uploaded',
    image: {
      name: textOf(files.name),
      url: textOf(files.url),
      view_url: textOf(files.view_url),
      thumbnail_url: textOf(files.thumbnail_url),
    },
  };
}

export function isUploadSuccess(answer: unknown): boolean {
  return readUploadAnswer(answer).kind === 'uploaded';
}

// The album list, or null when the answer is not a success.
export function readAlbumList(answer: unknown): AlbumEntry[] | null {
  if (!isSuccess(answer)) return null;
  return listAt(recordAt(answer, 'data'), 'albums')
    .filter(hasId)
    .map((album) =>
      present({
        id: textOf(album.id),
        title: textOf(album.title),
        is_private: flagOf(album.is_private),
      }),
    );
}

// An album's (or folder's) sub-folders and images, or null when the answer is not a success.
export function readAlbumContents(answer: unknown): AlbumContents | null {
  if (!isSuccess(answer)) return null;
  const data = recordAt(answer, 'data');
  const folders = listAt(data, 'folders')
    .filter(hasId)
    .map((folder): AlbumFolder =>
      present({
        id: textOf(folder.id),
        name: textOf(folder.name),
        files_count: numberOf(folder.files_count),
      }),
    );
  const images = listAt(data, 'images')
    .filter(hasId)
    .map((image): AlbumImage => ({
      id: textOf(image.id),
      title: textOf(image.title),
      view_url: textOf(image.view_url),
      thumbnail_url: textOf(image.thumbnail_url),
    }));
  return { folders, images };
}

export function readCreateAlbum(answer: unknown): CreateAlbumReading {
  if (isSuccess(answer)) return { success: true, error: '' };
  return { success: false, error: isRecord(answer) ? textOf(answer.error) : '' };
}

// The new folder's id, or null when the answer is not a success or names no id.
export function readCreatedFolderId(answer: unknown): string | null {
  if (!isSuccess(answer)) return null;
  const folder = recordAt(recordAt(answer, 'data') ?? {}, 'folder');
  return textOf(folder?.id) || null;
}

function readMyImage(image: JsonRecord): MyImage {
  return {
    id: textOf(image.id),
    title: textOf(image.title),
    thumbnail: textOf(image.thumbnail),
    size_formatted: textOf(image.size_formatted),
    full_url: textOf(image.full_url),
    view_url: textOf(image.view_url),
  };
}

// A page of the user's images (list or search), or null when the answer is not a success.
export function readMyImages(answer: unknown): MyImagesPage | null {
  if (!isSuccess(answer)) return null;
  const images = listAt(answer, 'data').filter(hasId).map(readMyImage);
  const totalPages = numberOf(recordAt(answer, 'pagination')?.total_pages);
  return present({ images, totalPages });
}

export function readDeleted(answer: unknown): boolean {
  return isSuccess(answer);
}
