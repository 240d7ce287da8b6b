import { TileFace } from '../../components/TileFace';
import { useImageColumns } from '../../components/use-image-columns';
import type { AlbumContents, AlbumFolder, AlbumImage } from '../../api/types';
import '../../components/tile-grids.css';
import './cards.css';
import { folderLabels } from './folder-labels';
import './album-content.css';

function FolderTile(props: {
  folder: AlbumFolder;
  label: string;
  onOpen: () => void;
  onMenu: (event: MouseEvent) => void;
}) {
  const { folder } = props;
  return (
    <li>
      <button
        type="button"
        class="folder-tile"
        onClick={props.onOpen}
        onContextMenu={props.onMenu}
        data-testid="folder-tile"
      >
        <span class="folder-tile-icon">📁</span>
        <span class="folder-tile-text">
          <span class="tile-title" title={folder.name} data-testid="folder-label">
            {props.label}
          </span>
          <span class="tile-caption">{`${folder.files_count ?? 0} files`}</span>
        </span>
      </button>
    </li>
  );
}

function ImageTile({ image }: { image: AlbumImage }) {
  return (
    <li class="image-tile">
      <a
        class="image-tile-link"
        href={image.view_url}
        target="_blank"
        rel="noopener noreferrer"
        data-testid="album-image"
      >
        <TileFace src={image.thumbnail_url} title={image.title} />
      </a>
    </li>
  );
}

// Tiles go in blocks of whole rows at every column count (2 to 5), each block skipped by the
// renderer while far from view, so a long album scrolls as lightly as a short one.
const TILES_PER_BLOCK = 60;

function inBlocks<T>(items: readonly T[]): T[][] {
  const blocks: T[][] = [];
  for (let start = 0; start < items.length; start += TILES_PER_BLOCK) {
    blocks.push(items.slice(start, start + TILES_PER_BLOCK));
  }
  return blocks;
}

function ImageBlocks({ images }: { images: readonly AlbumImage[] }) {
  // A skipped block keeps the height it was last drawn at: new blocks for other columns.
  const columns = useImageColumns();
  return (
    <div class="image-blocks" data-testid="album-images">
      {inBlocks(images).map((block) => (
        <ul key={`${columns}:${block[0]?.id}`} class="image-grid image-block">
          {block.map((image) => (
            <ImageTile key={image.id} image={image} />
          ))}
        </ul>
      ))}
    </div>
  );
}

export function AlbumContentView(props: {
  content: AlbumContents;
  onOpenFolder: (folder: AlbumFolder) => void;
  onFolderMenu: (folder: AlbumFolder, event: MouseEvent) => void;
}) {
  const { folders, images } = props.content;
  const labels = folderLabels(folders.map((folder) => folder.name));
  if (folders.length === 0 && images.length === 0) {
    return (
      <p class="view-empty" data-testid="album-empty">
        This album is empty
      </p>
    );
  }
  return (
    <div class="album-content">
      {folders.length > 0 && (
        <section>
          <h3 class="section-caption">Folders</h3>
          <ul class="folder-grid">
            {folders.map((folder, index) => (
              <FolderTile
                key={folder.id}
                folder={folder}
                label={labels[index] ?? folder.name}
                onOpen={() => props.onOpenFolder(folder)}
                onMenu={(event) => props.onFolderMenu(folder, event)}
              />
            ))}
          </ul>
        </section>
      )}
      {images.length > 0 && (
        <section>
          <h3
            class="section-caption"
            data-testid="images-caption"
          >{`Images (${images.length})`}</h3>
          <ImageBlocks images={images} />
        </section>
      )}
    </div>
  );
}
