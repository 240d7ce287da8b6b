// Which files of a batch join the upload queue, by extension, size and the room left.
import imageTypes from '../../../contract/image-types.json';
import type { UploadLimits } from '../../api/types';

// The image types the host takes, from the one table both sides read.
export const ACCEPTED_EXTENSIONS: readonly string[] = imageTypes.types.map(
  (type) => type.extension,
);
export const FILE_CHOOSER_ACCEPT = ACCEPTED_EXTENSIONS.map((extension) => `.${extension}`).join(
  ',',
);

const BYTES_PER_MB = 1024 * 1024;
const DEFAULT_MAX_FILE_MB = 53;
const DEFAULT_QUEUE_LIMIT = 60;

export interface QueueLimits {
  maxFileMb: number;
  maxFileBytes: number;
  queueLimit: number;
}

export function queueLimitsFrom(limits: UploadLimits | null): QueueLimits {
  const maxFileMb = limits?.maxfilesize || DEFAULT_MAX_FILE_MB;
  return {
    maxFileMb,
    maxFileBytes: maxFileMb * BYTES_PER_MB,
    queueLimit: limits?.maxuploads || DEFAULT_QUEUE_LIMIT,
  };
}

// A name without "." counts as having its whole name as extension.
export function extensionOf(fileName: string): string {
  return fileName.slice(fileName.lastIndexOf('.') + 1).toLowerCase();
}

export function isAcceptedFile(file: { name: string; size: number }, limits: QueueLimits): boolean {
  const extension = extensionOf(file.name);
  const accepted = ACCEPTED_EXTENSIONS.includes(extension);
  return accepted && file.size <= limits.maxFileBytes;
}

// Only as many files as there is room for are looked at; a refused one does not make room for a
// file behind it.
export function filesToAdd<F extends { name: string; size: number }>(
  batch: readonly F[],
  queueLength: number,
  limits: QueueLimits,
): F[] {
  const room = limits.queueLimit - queueLength;
  if (room <= 0) return [];
  return batch.slice(0, room).filter((file) => isAcceptedFile(file, limits));
}
