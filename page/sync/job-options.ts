import type { SyncJob } from './types';

export const MIN_PARALLEL_UPLOADS = 1;
export const MAX_PARALLEL_UPLOADS = 8;

export interface JobOptions {
  skipUnchanged: boolean;
  parallelUploads: number;
  // Photos go without the EXIF, XMP and IPTC records that tell where and with what they were taken.
  stripMetadata: boolean;
  // An image whose content this job has uploaded already, under any name, is not sent again.
  skipDuplicates: boolean;
}

// A plain job: every file sent on every run, one at a time. A stored record without options is
// such a job.
export const DEFAULT_JOB_OPTIONS: JobOptions = {
  skipUnchanged: false,
  parallelUploads: 1,
  stripMetadata: false,
  skipDuplicates: false,
};

// What the add form offers: a second run of a new job would otherwise send every image again and
// leave each one twice in the album.
export const NEW_JOB_OPTIONS: JobOptions = { ...DEFAULT_JOB_OPTIONS, skipUnchanged: true };

export function parallelUploadsFrom(value: unknown): number {
  if (typeof value !== 'number' || !Number.isInteger(value)) return 1;
  return Math.min(MAX_PARALLEL_UPLOADS, Math.max(MIN_PARALLEL_UPLOADS, value));
}

// Stored records are taken as they are; a missing or odd option reads as its default.
export function jobOptions(job: SyncJob): JobOptions {
  return {
    skipUnchanged: job.skipUnchanged === true,
    parallelUploads: parallelUploadsFrom(job.parallelUploads),
    stripMetadata: job.stripMetadata === true,
    skipDuplicates: job.skipDuplicates === true,
  };
}

// The options as a new job stores them: only those that differ from a plain job, so that a plain
// job's record stays as it always was.
export function optionFields(
  options: JobOptions,
): Pick<SyncJob, 'skipUnchanged' | 'parallelUploads' | 'stripMetadata' | 'skipDuplicates'> {
  return {
    ...(options.skipUnchanged ? { skipUnchanged: true } : {}),
    ...(options.parallelUploads !== 1 ? { parallelUploads: options.parallelUploads } : {}),
    ...(options.stripMetadata ? { stripMetadata: true } : {}),
    ...(options.skipDuplicates ? { skipDuplicates: true } : {}),
  };
}
