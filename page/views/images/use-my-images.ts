import { useEffect, useRef, useState } from 'preact/hooks';
import { readDeleted, readMyImages } from '../../api/answers';
import type { ServiceClient } from '../../api/client';
import type { MyImage } from '../../api/types';
import { toggled, without } from './paging';

const PAGE_SIZE = 20;

type ImagesService = Pick<ServiceClient, 'listMyImages' | 'searchMyImages' | 'deleteImage'>;

export interface MyImages {
  images: MyImage[];
  loading: boolean;
  // The latest list or search got no answer: what is shown is from before.
  unreachable: boolean;
  // Asks again for what the latest list or search asked for.
  retry: () => void;
  page: number;
  totalPages: number;
  searching: boolean;
  searchText: string;
  selection: ReadonlySet<string>;
  setSearchText: (text: string) => void;
  search: () => void;
  clear: () => void;
  goTo: (page: number) => void;
  toggle: (id: string) => void;
  // Both ask first.
  deleteOne: (image: MyImage) => void;
  deleteSelection: () => void;
}

// The user's images, page by page or as one batch of search results, with a selection that
// outlives pages and searches. Failed requests leave everything as it was; one that got no answer
// at all says so, until a later one is answered.
export function useMyImages(service: ImagesService, token: string): MyImages {
  const [images, setImages] = useState<MyImage[]>([]);
  const [loading, setLoading] = useState(true);
  const [page, setPage] = useState(1);
  const [totalPages, setTotalPages] = useState(1);
  const [searching, setSearching] = useState(false);
  const [searchText, setSearchText] = useState('');
  const [selection, setSelection] = useState<ReadonlySet<string>>(new Set());
  const [unreachable, setUnreachable] = useState(false);
  // Only the latest list or search may fill the grid: an earlier answer arriving late would show
  // another page or the results of a search already left.
  const latest = useRef(0);

  const fetchImages = (request: Promise<unknown>, pages: (found?: number) => number) => {
    const ticket = ++latest.current;
    setLoading(true);
    request
      .then((answer) => {
        if (ticket !== latest.current) return;
        setUnreachable(false);
        const found = readMyImages(answer);
        if (!found) return;
        setImages(found.images);
        setTotalPages(pages(found.totalPages));
      })
      .catch(() => {
        if (ticket === latest.current) setUnreachable(true);
      })
      .finally(() => {
        if (ticket === latest.current) setLoading(false);
      });
  };

  const loadPage = (number: number) => {
    if (!token) return;
    fetchImages(service.listMyImages(token, number, PAGE_SIZE, 'uploaded', 'desc'), (n) => n ?? 1);
  };

  const runSearch = (text: string, number: number) => {
    const query = text.trim();
    if (!token || !query) {
      setSearching(false);
      loadPage(number);
      return;
    }
    setSearching(true);
    fetchImages(service.searchMyImages(token, query, PAGE_SIZE), () => 1);
  };

  const show = (number: number) => (searching ? runSearch(searchText, number) : loadPage(number));

  useEffect(() => show(page), [service, token]);

  const goTo = (number: number) => {
    setPage(number);
    show(number);
  };

  const sendDelete = (id: string) => {
    service
      .deleteImage(token, id)
      .then((answer) => {
        if (!readDeleted(answer)) return;
        setImages((shown) => shown.filter((image) => image.id !== id));
        setSelection((selected) => without(selected, id));
      })
      .catch(() => undefined);
  };

  return {
    images,
    loading,
    unreachable,
    retry: () => show(page),
    page,
    totalPages,
    searching,
    searchText,
    selection,
    setSearchText,
    search: () => {
      setPage(1);
      runSearch(searchText, 1);
    },
    clear: () => {
      setSearchText('');
      setSearching(false);
      setPage(1);
      loadPage(1);
    },
    goTo,
    toggle: (id) => setSelection((selected) => toggled(selected, id)),
    deleteOne: (image) => {
      if (token && window.confirm('Delete this image?')) sendDelete(image.id);
    },
    deleteSelection: () => {
      if (!window.confirm(`Delete ${selection.size} images?`)) return;
      for (const id of selection) sendDelete(id);
    },
  };
}
