import { TileFace } from '../../components/TileFace';
import type { MyImage } from '../../api/types';
import '../../components/tile-grids.css';
import './image-grid.css';

function ImageTile(props: {
  image: MyImage;
  selected: boolean;
  onOpen: () => void;
  onToggle: () => void;
  onDelete: () => void;
}) {
  const { image, selected } = props;
  return (
    <li
      class={selected ? 'image-tile my-image selected' : 'image-tile my-image'}
      data-testid="image-tile"
      data-image-id={image.id}
    >
      <button
        type="button"
        class="my-image-open"
        onClick={props.onOpen}
        aria-label={`Show ${image.title}`}
        data-testid="image-open"
      >
        <TileFace src={image.thumbnail} title={image.title} />
        <span class="tile-caption">{image.size_formatted}</span>
      </button>
      <button
        type="button"
        class={selected ? 'tile-select checked' : 'tile-select'}
        role="checkbox"
        aria-checked={selected}
        aria-label={`Select ${image.title}`}
        onClick={props.onToggle}
        data-testid="image-select"
      >
        {selected ? '✓' : ''}
      </button>
      <button
        type="button"
        class="tile-delete"
        aria-label={`Delete ${image.title}`}
        onClick={props.onDelete}
        data-testid="image-delete"
      >
        ×
      </button>
    </li>
  );
}

export function ImageGrid(props: {
  images: readonly MyImage[];
  selection: ReadonlySet<string>;
  onOpen: (image: MyImage) => void;
  onToggle: (image: MyImage) => void;
  onDelete: (image: MyImage) => void;
}) {
  return (
    <ul class="image-grid" data-testid="image-grid">
      {props.images.map((image) => (
        <ImageTile
          key={image.id}
          image={image}
          selected={props.selection.has(image.id)}
          onOpen={() => props.onOpen(image)}
          onToggle={() => props.onToggle(image)}
          onDelete={() => props.onDelete(image)}
        />
      ))}
    </ul>
  );
}
