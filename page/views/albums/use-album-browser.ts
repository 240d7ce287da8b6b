import { useEffect, useRef, useState } from 'preact/hooks';
import { readAlbumContents, readAlbumList } from '../../api/answers';
import type { ServiceClient } from '../../api/client';
import type { AlbumContents, AlbumEntry } from '../../api/types';

export interface OpenItem {
  id: string;
  title: string;
  // For a folder: the title of the album it lies in.
  albumTitle?: string;
}

export interface AlbumBrowser {
  albums: AlbumEntry[];
  loading: boolean;
  openItem: OpenItem | null;
  content: AlbumContents | null;
  reload: () => void;
  open: (item: OpenItem) => void;
  back: () => void;
}

type AlbumService = Pick<ServiceClient, 'listAlbums' | 'viewAlbum'>;

// The album list and the album or folder being shown. Failures leave what is shown as it was.
export function useAlbumBrowser(service: AlbumService, token: string): AlbumBrowser {
  const [albums, setAlbums] = useState<AlbumEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [openItem, setOpenItem] = useState<OpenItem | null>(null);
  const [content, setContent] = useState<AlbumContents | null>(null);
  // Only the latest opening may fill the content: an earlier answer arriving late would show one
  // album's images under another's title.
  const openRequest = useRef(0);

  const reload = () => {
    if (!token) return;
    setLoading(true);
    service
      .listAlbums(token)
      .then((answer) => {
        const list = readAlbumList(answer);
        if (list) setAlbums(list);
      })
      .catch(() => undefined)
      .finally(() => setLoading(false));
  };

  useEffect(reload, [service, token]);

  const open = (item: OpenItem) => {
    if (!token) return;
    const request = ++openRequest.current;
    setOpenItem(item);
    service
      .viewAlbum(token, item.id, 1, 50)
      .then((answer) => {
        const contents = readAlbumContents(answer);
        if (contents && request === openRequest.current) setContent(contents);
      })
      .catch(() => undefined);
  };

  const back = () => {
    openRequest.current++;
    setOpenItem(null);
    setContent(null);
  };

  return { albums, loading, openItem, content, reload, open, back };
}
