import type { OpenItem } from './use-album-browser';
import './albums-header.css';

export function AlbumsHeader(props: {
  openItem: OpenItem | null;
  onBack: () => void;
  onCreate: () => void;
}) {
  const { openItem } = props;
  return (
    <div class="view-header">
      {openItem ? (
        <div class="albums-path">
          <button
            type="button"
            class="albums-back"
            onClick={props.onBack}
            data-testid="albums-back"
          >
            ← Albums
          </button>
          <span class="albums-path-separator">/</span>
          {openItem.albumTitle !== undefined && (
            <>
              <span class="albums-path-album" data-testid="open-album-title">
                {openItem.albumTitle}
              </span>
              <span class="albums-path-separator">/</span>
            </>
          )}
          <h2
            class="view-title albums-open-title"
            title={openItem.title}
            data-testid="open-item-title"
          >
            {openItem.title}
          </h2>
        </div>
      ) : (
        <>
          <h2 class="view-title">Albums</h2>
          <button
            type="button"
            class="btn-header btn-primary"
            onClick={props.onCreate}
            data-testid="create-album"
          >
            + Create Album
          </button>
        </>
      )}
    </div>
  );
}
