// Reading the host's answers to a run's calls, from any JSON value to a typed value, as the api
// reads the service's answers; none of them throws.
import { isRecord } from '../api/answers';
import type {
  AlbumFolderRef,
  FolderMade,
  HostRunEnd,
  HostRunNews,
  LocalFile,
  SyncPlan,
} from './types';

const isText = (value: unknown): value is string => typeof value === 'string';

const isCount = (value: unknown): value is number =>
  typeof value === 'number' && Number.isInteger(value) && value >= 0;

function readLocalFile(entry: unknown): LocalFile | null {
  if (!isRecord(entry)) return null;
  const { path, filename, relative_dir, modified_at, size } = entry;
  if (!isText(path) || !isText(filename) || !isText(relative_dir) || !isText(modified_at)) {
    return null;
  }
  if (!isCount(size)) return null;
  return { path, filename, relative_dir, modified_at, size };
}

// The images a scan found, or null when any of them cannot be read.
export function readLocalFiles(answer: unknown): LocalFile[] | null {
  if (!Array.isArray(answer)) return null;
  const files = answer.map(readLocalFile);
  return files.every((file): file is LocalFile => file !== null) ? files : null;
}

export function readSyncPlan(answer: unknown): SyncPlan | null {
  if (!isRecord(answer) || !isCount(answer.scanned) || !isCount(answer.unchanged)) return null;
  const files = readLocalFiles(answer.files);
  return files && { scanned: answer.scanned, unchanged: answer.unchanged, files };
}

// An album's sub-folders, or null when the host found no list in the service's answer.
export function readAlbumFolders(answer: unknown): AlbumFolderRef[] | null {
  if (!Array.isArray(answer)) return null;
  return answer.flatMap((folder: unknown) =>
    isRecord(folder) && isText(folder.id) && isText(folder.name)
      ? [{ id: folder.id, name: folder.name }]
      : [],
  );
}

// The id of a folder made, or null when the service's answer names none or cannot be read.
export function readMadeFolderId(answer: unknown): string | null {
  return isRecord(answer) && isText(answer.id) && answer.id !== '' ? answer.id : null;
}

// How the making of one folder of several ended; an entry that cannot be read counts as failed.
export function readFolderMade(entry: unknown): FolderMade {
  if (isRecord(entry) && 'id' in entry) return { id: readMadeFolderId(entry) };
  const failure = isRecord(entry) && isText(entry.failure) ? entry.failure : '';
  return { failure: failure || 'Request failed' };
}

function readRunEnd(entry: unknown): HostRunEnd | null {
  if (!isRecord(entry) || !isCount(entry.index)) return null;
  const { index } = entry;
  const recordFailure = isText(entry.recordFailure) ? { recordFailure: entry.recordFailure } : {};
  switch (entry.outcome) {
    case 'uploaded':
      return {
        index,
        outcome: 'uploaded',
        image: isText(entry.image) ? entry.image : null,
        ...recordFailure,
      };
    case 'refused':
    case 'failed':
    case 'unreadable':
      if (!isText(entry.reason)) return null;
      return { index, outcome: entry.outcome, reason: entry.reason, ...recordFailure };
    case 'cancelled':
      return { index, outcome: 'cancelled', ...recordFailure };
    default:
      return null;
  }
}

// A run's news, or null when any part of it cannot be read.
export function readRunNews(answer: unknown): HostRunNews | null {
  if (!isRecord(answer) || !Array.isArray(answer.ended) || !Array.isArray(answer.running)) {
    return null;
  }
  const ended = answer.ended.map(readRunEnd);
  const running = answer.running;
  if (typeof answer.done !== 'boolean' || !running.every(isCount)) return null;
  if (!ended.every((end): end is HostRunEnd => end !== null)) return null;
  return { ended, running, done: answer.done };
}
