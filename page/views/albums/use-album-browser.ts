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
  // The latest request got no answer: what is shown is from before.
  unreachable: boolean;
  // Asks again for what the latest request asked for.
  retry: () => void;
  reload: () => void;
  open: (item: OpenItem) => void;
  back: () => void;
}

type AlbumService = Pick<ServiceClient, 'listAlbums' | 'viewAlbum'>;

// The album list and the album or folder being shown. Failures leave what is shown as it was; a
// request that got no answer at all says so, until a later one is answered.
export function useAlbumBrowser(service: AlbumService, token: string): AlbumBrowser {
  const [albums, setAlbums] = useState<AlbumEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [openItem, setOpenItem] = useState<OpenItem | null>(null);
  const [content, setContent] = useState<AlbumContents | null>(null);
  const [unreachable, setUnreachable] = useState(false);
  // Which request last went out, so that only its outcome says whether the service answers.
  const lastAsked = useRef(0);
  const asking = () => ++lastAsked.current;
  const answered = (asked: number, reached: boolean) => {
    if (asked === lastAsked.current) setUnreachable(!reached);
  };
  // Only the latest opening may fill the content: an earlier answer arriving late would show one
  // album's images under another's title.
  const openRequest = useRef(0);

  const reload = () => {
    if (!token) return;
    const asked = asking();
    setLoading(true);
    service
      .listAlbums(token)
      .then((answer) => {
        answered(asked, true);
        const list = readAlbumList(answer);
        if (list) setAlbums(list);
      })
      .catch(() => answered(asked, false))
      .finally(() => setLoading(false));
  };

  useEffect(reload, [service, token]);

  const open = (item: OpenItem) => {
    if (!token) return;
    const request = ++openRequest.current;
    const asked = asking();
    setOpenItem(item);
    service
      .viewAlbum(token, item.id, 1, 50)
      .then((answer) => {
        answered(asked, true);
        const contents = readAlbumContents(answer);
        if (contents && request === openRequest.current) setContent(contents);
      })
      .catch(() => answered(asked, false));
  };

  const back = () => {
    openRequest.current++;
    setOpenItem(null);
    setContent(null);
  };

  const retry = () => (openItem ? open(openItem) : reload());

  return { albums, loading, openItem, content, unreachable, retry, reload, open, back };
}
