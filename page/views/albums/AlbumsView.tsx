import { useCallback, useState } from 'preact/hooks';
import { useService } from '../../service-context';
import type { AlbumEntry, AlbumFolder } from '../../api/types';
import { copyText } from '../../components/clipboard';
import { ContextMenu, type MenuEntry } from '../../components/ContextMenu';
import { LoggedOutNotice } from '../../components/LoggedOutNotice';
import { UnreachableNotice } from '../../components/UnreachableNotice';
import { SearchField } from '../../components/SearchField';
import { navigate } from '../../router';
import { useStores } from '../../stores/context';
import { AlbumContentView } from './AlbumContentView';
import { AlbumGrid } from './AlbumGrid';
import { AlbumsHeader } from './AlbumsHeader';
import { CreateAlbumDialog } from './CreateAlbumDialog';
import { filterAlbums } from './album-filter';
import { albumMenu, folderMenu, type MenuActions } from './album-menus';
import { useAlbumBrowser } from './use-album-browser';
import './albums-view.css';

interface ShownMenu {
  x: number;
  y: number;
  items: MenuEntry[];
}

function AlbumsBrowser({ token }: { token: string }) {
  const service = useService();
  const browser = useAlbumBrowser(service, token);
  const [filter, setFilter] = useState('');
  const [menu, setMenu] = useState<ShownMenu | null>(null);
  const [dialogOpen, setDialogOpen] = useState(false);
  const closeMenu = useCallback(() => setMenu(null), []);

  const showMenu = (event: MouseEvent, items: MenuEntry[]) => {
    event.preventDefault();
    setMenu({ x: event.clientX, y: event.clientY, items });
  };
  const actions = (open: () => void): MenuActions => ({
    open,
    go: (link) => navigate(link),
    copy: (text) => void copyText(text),
  });
  const openAlbum = (album: AlbumEntry) => browser.open({ id: album.id, title: album.title });
  const { openItem, content } = browser;
  const openFolder = (folder: AlbumFolder) =>
    browser.open({
      id: folder.id,
      title: folder.name,
      albumTitle: openItem?.albumTitle ?? openItem?.title,
    });

  const main = () => {
    if (browser.loading) return <p class="view-empty">Loading...</p>;
    // Nothing could be had: saying "no albums" would tell the user they have none.
    if (browser.unreachable && !content && browser.albums.length === 0) return null;
    if (openItem && content) {
      return (
        <AlbumContentView
          content={content}
          onOpenFolder={openFolder}
          onFolderMenu={(folder, event) =>
            showMenu(
              event,
              folderMenu(
                folder,
                openItem.id,
                actions(() => openFolder(folder)),
              ),
            )
          }
        />
      );
    }
    return (
      <AlbumGrid
        albums={filterAlbums(browser.albums, filter)}
        filtered={filter !== ''}
        onOpen={openAlbum}
        onMenu={(album, event) =>
          showMenu(
            event,
            albumMenu(
              album,
              actions(() => openAlbum(album)),
            ),
          )
        }
      />
    );
  };

  return (
    <>
      <AlbumsHeader
        openItem={openItem}
        onBack={browser.back}
        onCreate={() => setDialogOpen(true)}
      />
      {!openItem && (
        <SearchField
          value={filter}
          placeholder="Search albums by title..."
          onInput={setFilter}
          testId="album-filter"
        />
      )}
      {browser.unreachable && !browser.loading && <UnreachableNotice onRetry={browser.retry} />}
      {main()}
      {dialogOpen && (
        <CreateAlbumDialog
          service={service}
          token={token}
          onCreated={() => {
            setDialogOpen(false);
            browser.reload();
          }}
          onClose={() => setDialogOpen(false)}
        />
      )}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menu.items} onClose={closeMenu} />}
    </>
  );
}

// The web view's own context menu never opens here: right-clicks either show our menu or nothing.
export function AlbumsView() {
  const { auth } = useStores();
  const token = auth.token.value;
  return (
    <div
      class={token ? 'view albums-view' : 'view-fill'}
      onContextMenu={(event) => event.preventDefault()}
      data-testid="albums-view"
    >
      {token ? (
        <AlbumsBrowser key={token} token={token} />
      ) : (
        <LoggedOutNotice text="Login to view your albums" />
      )}
    </div>
  );
}
