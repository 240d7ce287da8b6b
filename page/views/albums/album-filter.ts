import type { AlbumEntry } from '../../api/types';

// Case is ignored; spaces count like any other character, so a filter of spaces passes only
// titles that hold them.
export function filterAlbums(albums: readonly AlbumEntry[], filter: string): AlbumEntry[] {
  const wanted = filter.toLowerCase();
  return albums.filter((album) => album.title.toLowerCase().includes(wanted));
}
