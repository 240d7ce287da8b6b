// The album that uploads go to: the list offered by the selector and the selected id.
import { batch, computed, signal, type ReadonlySignal } from '@preact/signals';
import { readAlbumList } from '../../api/answers';
import type { ServiceClient } from '../../api/client';
import type { AlbumEntry } from '../../api/types';
import type { AuthStore } from '../auth-store';

const SELECTED_ALBUM_FALLBACK = 'Selected Album';

export interface AlbumChoice {
  readonly albums: ReadonlySignal<readonly AlbumEntry[]>;
  readonly selectedAlbumId: ReadonlySignal<string>;
  // The selected album's title in the album list, or empty.
  readonly selectedAlbumTitle: ReadonlySignal<string>;
  // The album named by the route: selected, and the only entry of the list when it has a name.
  preselectAlbum(albumId: string, albumName: string | null): void;
  selectAlbum(albumId: string): void;
  // Asks for the album list; `routeAlbumName` titles a selected album that the list lacks.
  loadAlbums(routeAlbumName: string | null): void;
  // No album and no list, as before any was loaded.
  forget(): void;
}

export function createAlbumChoice(
  auth: AuthStore,
  listAlbums: ServiceClient['listAlbums'],
): AlbumChoice {
  const albums = signal<readonly AlbumEntry[]>([]);
  const selectedAlbumId = signal('');
  let loads = 0;

  return {
    albums,
    selectedAlbumId,
    selectedAlbumTitle: computed(
      () => albums.value.find((album) => album.id === selectedAlbumId.value)?.title ?? '',
    ),

    preselectAlbum(albumId, albumName) {
      batch(() => {
        selectedAlbumId.value = albumId;
        if (albumName !== null) albums.value = [{ id: albumId, title: albumName }];
      });
    },

    selectAlbum(albumId) {
      selectedAlbumId.value = albumId;
    },

    forget() {
      loads += 1;
      batch(() => {
        selectedAlbumId.value = '';
        albums.value = [];
      });
    },

    // Failures and unsuccessful answers leave the list as it was, and so does an answer that
    // arrives after a later request or a change of token.
    loadAlbums(routeAlbumName) {
      const token = auth.token.peek();
      if (!token) return;
      const load = ++loads;
      listAlbums(token).then(
        (answer) => {
          const list = readAlbumList(answer);
          if (!list || load !== loads || auth.token.peek() !== token) return;
          const selected = selectedAlbumId.peek();
          if (selected && !list.some((album) => album.id === selected)) {
            list.unshift({ id: selected, title: routeAlbumName || SELECTED_ALBUM_FALLBACK });
          }
          albums.value = list;
        },
        () => undefined,
      );
    },
  };
}
