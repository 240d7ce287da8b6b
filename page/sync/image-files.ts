export const IMAGE_EXTENSIONS = ['jpg', 'jpeg', 'png', 'gif', 'ico', 'webp'] as const;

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
  return (IMAGE_EXTENSIONS as readonly string[]).includes(suffixOf(name));
}

export function mediaTypeFor(name: string): string {
  return MEDIA_TYPES[suffixOf(name)] ?? 'image/jpeg';
}
