import { useEffect } from 'preact/hooks';
import { pageLocation } from '../../router';
import { useStores } from '../../stores/context';
import { AlbumPicker } from './AlbumPicker';
import { DropZone } from './DropZone';
import { LeftOutNotice } from './LeftOutNotice';
import { QueueList } from './QueueList';

// Draws the upload queue store, which outlives the view: leaving and coming back shows every row
// as it stands.
export function UploadView() {
  const { auth, uploads } = useStores();
  const token = auth.token.value;
  const search = pageLocation.value.search;

  useEffect(() => {
    const query = new URLSearchParams(search);
    const albumId = query.get('albumId');
    if (albumId !== null) uploads.preselectAlbum(albumId, query.get('albumName'));
  }, [uploads, search]);

  useEffect(() => {
    if (!token) return;
    uploads.loadAlbums(new URLSearchParams(pageLocation.peek().search).get('albumName'));
  }, [uploads, token]);

  return (
    <div class="view upload-view">
      {token && <AlbumPicker />}
      <LeftOutNotice />
      <DropZone />
      <QueueList />
    </div>
  );
}
