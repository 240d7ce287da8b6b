import { useStores } from '../../stores/context';
import './album-picker.css';

export function AlbumPicker() {
  const { uploads } = useStores();
  const selected = uploads.selectedAlbumId.value;
  return (
    <div class="album-row">
      <span class="album-choice">
        <label class="album-label" for="upload-album">
          Upload to:
        </label>
        <select
          id="upload-album"
          class="select"
          value={selected}
          onChange={(event) => uploads.selectAlbum(event.currentTarget.value)}
          data-testid="album-select"
        >
          <option value="">None (just upload)</option>
          {uploads.albums.value.map((album) => (
            <option key={album.id} value={album.id}>
              {`📁 ${album.title}`}
            </option>
          ))}
        </select>
      </span>
      {selected && <span class="album-hint">Images will be added to this album after upload</span>}
    </div>
  );
}
