import { ACCEPTED_EXTENSIONS } from '../stores/upload-queue/add-files';

// The same six that the upload view accepts.
export const IMAGE_EXTENSIONS: readonly string[] = ACCEPTED_EXTENSIONS;

// The text after the last "."; a name without one is its own suffix, so a file named "png" counts.
function suffixOf(name: string): string {
  return name.slice(name.lastIndexOf('.') + 1).toLowerCase();
}

export function isImageFile(name: string): boolean {
  return IMAGE_EXTENSIONS.includes(suffixOf(name));
}
