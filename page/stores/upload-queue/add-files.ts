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

// Why a file of a batch stays out of the queue.
export type LeftOutReason = 'too-large' | 'not-accepted' | 'queue-full';

export interface LeftOutFile {
  name: string;
  reason: LeftOutReason;
}

function refusal(file: { name: string; size: number }, limits: QueueLimits): LeftOutReason | null {
  if (!ACCEPTED_EXTENSIONS.includes(extensionOf(file.name))) return 'not-accepted';
  return file.size > limits.maxFileBytes ? 'too-large' : null;
}

export function isAcceptedFile(file: { name: string; size: number }, limits: QueueLimits): boolean {
  return refusal(file, limits) === null;
}

// Only as many files as there is room for are looked at; a refused one does not make room for a
// file behind it. Every file that stays out is named with its reason, in the batch's order.
export function sortBatch<F extends { name: string; size: number }>(
  batch: readonly F[],
  queueLength: number,
  limits: QueueLimits,
): { accepted: F[]; leftOut: LeftOutFile[] } {
  const room = Math.max(0, limits.queueLimit - queueLength);
  const accepted: F[] = [];
  const leftOut: LeftOutFile[] = [];
  batch.forEach((file, index) => {
    const reason = index < room ? refusal(file, limits) : 'queue-full';
    if (reason === null) accepted.push(file);
    else leftOut.push({ name: file.name, reason });
  });
  return { accepted, leftOut };
}

export function filesToAdd<F extends { name: string; size: number }>(
  batch: readonly F[],
  queueLength: number,
  limits: QueueLimits,
): F[] {
  return sortBatch(batch, queueLength, limits).accepted;
}
