import type { AlbumEntry, AlbumFolder } from '../../api/types';
import type { MenuEntry } from '../../components/ContextMenu';

// Ids come from the service; encoding leaves ordinary ids as they are and keeps an odd one from
// adding query keys of its own.
const part = encodeURIComponent;

export function albumSyncLink(album: AlbumEntry): string {
  return `/sync?albumId=${part(album.id)}&albumName=${part(album.title)}`;
}

export function albumUploadLink(album: AlbumEntry): string {
  return `/?albumId=${part(album.id)}&albumName=${part(album.title)}`;
}

export function folderSyncLink(openItemId: string, folder: AlbumFolder): string {
  return `/sync?albumId=${part(openItemId)}&folderId=${part(folder.id)}&folderName=${part(folder.name)}`;
}

export function folderUploadLink(folder: AlbumFolder): string {
  return `/?albumId=${part(folder.id)}&albumName=${part(folder.name)}`;
}

export interface MenuActions {
  open: () => void;
  go: (link: string) => void;
  copy: (text: string) => void;
}

export function albumMenu(album: AlbumEntry, actions: MenuActions): MenuEntry[] {
  return [
    { icon: '📂', label: 'Open Album', onClick: actions.open },
    {
      icon: '🔄',
      label: 'Sync Folder to This Album',
      onClick: () => actions.go(albumSyncLink(album)),
    },
    {
      icon: '⬆️',
      label: 'Upload to This Album',
      onClick: () => actions.go(albumUploadLink(album)),
    },
    { label: '', divider: true, onClick: () => undefined },
    { icon: '📋', label: 'Copy Album ID', onClick: () => actions.copy(album.id) },
  ];
}

export function folderMenu(
  folder: AlbumFolder,
  openItemId: string,
  actions: MenuActions,
): MenuEntry[] {
  return [
    { icon: '📂', label: 'Open Folder', onClick: actions.open },
    {
      icon: '🔄',
      label: 'Sync Folder to Here',
      onClick: () => actions.go(folderSyncLink(openItemId, folder)),
    },
    { icon: '⬆️', label: 'Upload to Here', onClick: () => actions.go(folderUploadLink(folder)) },
  ];
}
