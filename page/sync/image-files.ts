import { ACCEPTED_EXTENSIONS } from '../stores/upload-queue/add-files';

// The same six that the upload view accepts.
export const IMAGE_EXTENSIONS: readonly string[] = ACCEPTED_EXTENSIONS;

const MEDIA_TYPES: Readonly<Record<string, string>> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  ico: 'image/x-icon',
  webp: 'image/webp',
};

// The text after the last "."; a name without one is its own suffix, so a file named "png" counts.
function suffixOf(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

export function isImageFile(name: string): boolean {
  return IMAGE_EXTENSIONS.includes(suffixOf(name));
}

export function mediaTypeFor(name: string): string {
  return MEDIA_TYPES[suffixOf(name)] ?? 'image/jpeg';
}
