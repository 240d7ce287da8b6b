import type { AlbumEntry } from '../../api/types';
import '../../components/tile-grids.css';
import './cards.css';
import './album-grid.css';

export function AlbumGrid(props: {
  albums: readonly AlbumEntry[];
  filtered: boolean;
  onOpen: (album: AlbumEntry) => void;
  onMenu: (album: AlbumEntry, event: MouseEvent) => void;
}) {
  if (props.albums.length === 0) {
    return props.filtered ? (
      <p class="view-empty" data-testid="albums-empty">
        No albums match your search
      </p>
    ) : (
      <div class="view-empty" data-testid="albums-empty">
        <p>No albums yet</p>
        <p class="view-empty-hint">Click "Create Album" to get started</p>
      </div>
    );
  }
  return (
    <ul class="album-grid" data-testid="album-grid">
      {props.albums.map((album) => (
        <li key={album.id}>
          <button
            type="button"
            class="album-card"
            onClick={() => props.onOpen(album)}
            onContextMenu={(event) => props.onMenu(album, event)}
            data-testid="album-card"
            data-album-id={album.id}
          >
            <span class="album-card-icon">📁</span>
            <span class="album-card-text">
              <span class="album-card-title">{album.title}</span>
              <span class="album-card-privacy">{album.is_private ? 'Private' : 'Public'}</span>
            </span>
          </button>
        </li>
      ))}
    </ul>
  );
}
