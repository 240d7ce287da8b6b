import { act, cleanup, fireEvent, screen, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { copyText } from '../../components/clipboard';
import { navigate, pageLocation } from '../../router';
import { deferred } from '../../testing/deferred';
import { renderInPage, testPage, type TestPage } from '../../testing/page';
import { AlbumsView } from './AlbumsView';

vi.mock('../../components/clipboard', () => ({ copyText: vi.fn() }));

const ALBUMS = [
  { id: 101, title: 'Holidays', is_private: false },
  { id: '103', title: 'Work & notes/2024', is_private: true },
];
const HOLIDAYS = {
  success: true,
  data: {
    folders: [{ id: 102, name: 'Beach days', files_count: 2 }],
    images: [
      {
        id: 5000,
        title: 'Sunset',
        view_url: 'http://svc/image/a',
        thumbnail_url: 'http://img/a.th.png',
      },
      {
        id: 5001,
        title: 'Lake',
        view_url: 'http://svc/image/b',
        thumbnail_url: 'http://img/b.th.png',
      },
    ],
  },
};

let page: TestPage;
const clipboard = vi.mocked(copyText);

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

async function show() {
  renderInPage(<AlbumsView />, page);
  await settle();
}

const byId = (id: string) => screen.getByTestId(id);
const cards = () => screen.queryAllByTestId('album-card');
const cardTitles = () =>
  cards().map((card) => card.querySelector('.album-card-title')?.textContent);
const menuLabels = () =>
  within(byId('context-menu'))
    .queryAllByRole('menuitem')
    .map((item) => item.textContent);
function rightClick(element: Element, x = 10, y = 10) {
  return fireEvent.contextMenu(element, { clientX: x, clientY: y });
}
function chooseMenuEntry(label: string) {
  fireEvent.click(within(byId('context-menu')).getByText(label));
}

beforeEach(() => {
  vi.clearAllMocks();
  page = testPage();
  page.stores.auth.setCredentials('1', 'demo', 'tok');
  page.service.listAlbums.mockResolvedValue({ success: true, data: { albums: ALBUMS } });
  page.service.viewAlbum.mockResolvedValue(HOLIDAYS);
  clipboard.mockResolvedValue(true);
  navigate('/albums');
});
afterEach(cleanup);

describe('albums view without a session', () => {
  it('shows only the invitation and asks nothing', async () => {
    page.stores.auth.logout();
    await show();
    expect(byId('albums-view').textContent).toBe('Login to view your albums');
    expect(page.service.listAlbums).not.toHaveBeenCalled();
  });
});

describe('album list', () => {
  it('shows "Loading..." until the list arrives, then the cards in order', async () => {
    const answer = deferred<unknown>();
    page.service.listAlbums.mockReturnValue(answer.promise);
    await show();
    expect(screen.getByText('Loading...')).toBeTruthy();
    answer.resolve({ success: true, data: { albums: ALBUMS } });
    await settle();
    expect(cardTitles()).toEqual(['Holidays', 'Work & notes/2024']);
    expect(cards().map((card) => card.querySelector('.album-card-privacy')?.textContent)).toEqual([
      'Public',
      'Private',
    ]);
    expect(page.service.listAlbums).toHaveBeenCalledWith('tok');
  });

  it('keeps the empty list after an unsuccessful answer', async () => {
    page.service.listAlbums.mockResolvedValue({ success: false });
    await show();
    expect(byId('albums-empty').textContent).toBe(
      'No albums yetClick "Create Album" to get started',
    );
    expect(screen.queryByTestId('unreachable')).toBeNull();
  });

  it('labels an album sent as private with 1 or "1" "Private"', async () => {
    page.service.listAlbums.mockResolvedValue({
      success: true,
      data: {
        albums: [
          { id: 1, title: 'One', is_private: 1 },
          { id: 2, title: 'Two', is_private: '1' },
          { id: 3, title: 'Three', is_private: 0 },
        ],
      },
    });
    await show();
    expect(cards().map((card) => card.querySelector('.album-card-privacy')?.textContent)).toEqual([
      'Private',
      'Private',
      'Public',
    ]);
  });

  it('says the service could not be reached instead of "No albums yet", and tries again', async () => {
    page.service.listAlbums.mockRejectedValue(new TypeError('Load failed'));
    await show();
    expect(byId('unreachable').textContent).toContain('The service could not be reached.');
    expect(screen.queryByTestId('albums-empty')).toBeNull();

    page.service.listAlbums.mockResolvedValue({ success: true, data: { albums: ALBUMS } });
    fireEvent.click(byId('unreachable-retry'));
    await settle();
    expect(screen.queryByTestId('unreachable')).toBeNull();
    expect(cardTitles()).toEqual(['Holidays', 'Work & notes/2024']);
  });

  it('keeps the albums shown when opening one cannot reach the service', async () => {
    await show();
    page.service.viewAlbum.mockRejectedValue(new TypeError('Load failed'));
    fireEvent.click(cards()[1]!);
    await settle();
    expect(byId('unreachable').textContent).toContain('The service could not be reached.');
    fireEvent.click(byId('albums-back'));
    expect(cardTitles()).toEqual(['Holidays', 'Work & notes/2024']);
  });

  it('filters by title, ignoring case but not spaces', async () => {
    await show();
    const filter = byId('album-filter');
    expect(filter.getAttribute('placeholder')).toBe('Search albums by title...');
    fireEvent.input(filter, { target: { value: 'HOL' } });
    expect(cardTitles()).toEqual(['Holidays']);
    fireEvent.input(filter, { target: { value: ' ' } });
    expect(cardTitles()).toEqual(['Work & notes/2024']);
    fireEvent.input(filter, { target: { value: 'zzz' } });
    expect(byId('albums-empty').textContent).toBe('No albums match your search');
  });

  it('loads the list again when the token changes', async () => {
    await show();
    act(() => page.stores.auth.setCredentials('2', 'other', 'tok2'));
    await settle();
    expect(page.service.listAlbums.mock.calls).toEqual([['tok'], ['tok2']]);
  });
});

describe('opening albums and folders', () => {
  it('shows folders and images of page 1, limit 50, under "← Albums / <title>"', async () => {
    await show();
    fireEvent.click(cards()[0]!);
    await settle();
    expect(page.service.viewAlbum).toHaveBeenCalledWith('tok', '101', 1, 50);
    expect(byId('open-item-title').textContent).toBe('Holidays');
    expect(screen.queryByTestId('create-album')).toBeNull();
    expect(screen.queryByTestId('album-filter')).toBeNull();
    const folder = byId('folder-tile');
    expect(folder.textContent).toBe('📁Beach days2 files');
    expect(byId('images-caption').textContent).toBe('Images (2)');
    const image = screen.getAllByTestId('album-image')[0]!;
    expect(image.getAttribute('href')).toBe('http://svc/image/a');
    expect(image.getAttribute('target')).toBe('_blank');
    const thumb = image.querySelector('img')!;
    expect([thumb.getAttribute('src'), thumb.alt, thumb.getAttribute('loading')]).toEqual([
      'http://img/a.th.png',
      'Sunset',
      'lazy',
    ]);
  });

  it('keeps the album grid under the header until the first content arrives', async () => {
    const answer = deferred<unknown>();
    page.service.viewAlbum.mockReturnValue(answer.promise);
    await show();
    fireEvent.input(byId('album-filter'), { target: { value: 'o' } });
    fireEvent.click(cards()[0]!);
    await settle();
    expect(byId('open-item-title').textContent).toBe('Holidays');
    expect(screen.queryByTestId('album-filter')).toBeNull();
    expect(cardTitles()).toEqual(['Holidays', 'Work & notes/2024']);
    answer.resolve(HOLIDAYS);
    await settle();
    expect(cards()).toHaveLength(0);
    expect(byId('images-caption').textContent).toBe('Images (2)');
  });

  it("keeps the previous content until the folder's arrives, and after it fails", async () => {
    await show();
    fireEvent.click(cards()[0]!);
    await settle();
    const answer = deferred<unknown>();
    page.service.viewAlbum.mockReturnValue(answer.promise);
    fireEvent.click(byId('folder-tile'));
    await settle();
    expect(page.service.viewAlbum).toHaveBeenLastCalledWith('tok', '102', 1, 50);
    expect(byId('open-item-title').textContent).toBe('Beach days');
    expect(byId('open-album-title').textContent).toBe('Holidays');
    expect(byId('images-caption').textContent).toBe('Images (2)');
    answer.reject(new Error('offline'));
    await settle();
    expect(byId('images-caption').textContent).toBe('Images (2)');
    expect(byId('unreachable').textContent).toContain('The service could not be reached.');

    page.service.viewAlbum.mockResolvedValue({ success: true, data: { folders: [], images: [] } });
    fireEvent.click(byId('unreachable-retry'));
    await settle();
    expect(page.service.viewAlbum).toHaveBeenLastCalledWith('tok', '102', 1, 50);
    expect(screen.queryByTestId('unreachable')).toBeNull();
    expect(screen.getByText('This album is empty')).toBeTruthy();
  });

  it('labels folders named by their path with the end that tells them apart', async () => {
    page.service.viewAlbum.mockResolvedValueOnce({
      success: true,
      data: {
        folders: [
          { id: 1, name: '2023/summer/beach', files_count: 3 },
          { id: 2, name: '2023/summer/party', files_count: 1 },
        ],
        images: [],
      },
    });
    page.service.viewAlbum.mockResolvedValueOnce({ success: true, data: {} });
    await show();
    fireEvent.click(cards()[0]!);
    await settle();
    const labels = screen.getAllByTestId('folder-label');
    expect(labels.map((label) => [label.textContent, label.title])).toEqual([
      ['…/beach', '2023/summer/beach'],
      ['…/party', '2023/summer/party'],
    ]);
    fireEvent.click(screen.getAllByTestId('folder-tile')[1]!);
    await settle();
    expect(byId('open-album-title').textContent).toBe('Holidays');
    expect(byId('open-item-title').textContent).toBe('2023/summer/party');
  });

  it('shows a late answer only for the item still open', async () => {
    const first = deferred<unknown>();
    const second = deferred<unknown>();
    page.service.viewAlbum.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    await show();
    fireEvent.click(cards()[0]!);
    fireEvent.click(byId('albums-back'));
    fireEvent.click(cards()[1]!);
    second.resolve({ success: true, data: {} });
    first.resolve(HOLIDAYS);
    await settle();
    expect(byId('open-item-title').textContent).toBe('Work & notes/2024');
    expect(byId('album-empty').textContent).toBe('This album is empty');
  });

  it('"← Albums" leads from a folder back to the album list with the filter kept', async () => {
    await show();
    fireEvent.input(byId('album-filter'), { target: { value: 'hol' } });
    fireEvent.click(cards()[0]!);
    await settle();
    fireEvent.click(byId('folder-tile'));
    await settle();
    fireEvent.click(byId('albums-back'));
    expect(screen.queryByTestId('open-item-title')).toBeNull();
    expect((byId('album-filter') as HTMLInputElement).value).toBe('hol');
    expect(cardTitles()).toEqual(['Holidays']);
  });
});

describe('create album dialog', () => {
  async function openDialog() {
    await show();
    fireEvent.click(byId('create-album'));
    return byId('album-name') as HTMLInputElement;
  }
  const submit = () => byId('create-album-submit') as HTMLButtonElement;

  it('focuses the name, ignores blank names and creates with the trimmed name', async () => {
    const field = await openDialog();
    expect(document.activeElement).toBe(field);
    expect(submit().disabled).toBe(true);
    fireEvent.input(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(page.service.createAlbum).not.toHaveBeenCalled();
    const answer = deferred<unknown>();
    page.service.createAlbum.mockReturnValue(answer.promise);
    fireEvent.input(field, { target: { value: '  Trip  ' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(page.service.createAlbum).toHaveBeenCalledWith('tok', 'Trip');
    await settle();
    expect(submit().textContent).toBe('Creating...');
    expect(submit().disabled).toBe(true);
    fireEvent.keyDown(field, { key: 'Enter' });
    expect(page.service.createAlbum).toHaveBeenCalledTimes(1);
    answer.resolve({ success: true });
    await settle();
    expect(screen.queryByTestId('create-album-dialog')).toBeNull();
    expect(page.service.listAlbums).toHaveBeenCalledTimes(2);
  });

  it.each([
    {
      name: "the service's error",
      outcome: () => Promise.resolve({ success: false, error: 'Title taken' }),
      text: 'Title taken',
    },
    {
      name: 'an unsuccessful answer',
      outcome: () => Promise.resolve({ success: false }),
      text: 'Failed to create album',
    },
    {
      name: 'a failed request',
      outcome: () => Promise.reject(new TypeError('Load failed')),
      text: 'Load failed',
    },
    {
      name: 'a failure without message',
      outcome: () => Promise.reject(new Error('')),
      text: 'Network error',
    },
  ])('reports $name in the dialog and clears it on typing', async ({ outcome, text }) => {
    page.service.createAlbum.mockImplementation(outcome);
    const field = await openDialog();
    fireEvent.input(field, { target: { value: 'Trip' } });
    fireEvent.click(submit());
    await settle();
    expect(byId('create-album-error').textContent).toBe(text);
    expect(submit().textContent).toBe('Create Album');
    fireEvent.input(field, { target: { value: 'Trip 2' } });
    expect(screen.queryByTestId('create-album-error')).toBeNull();
  });

  it.each([
    ['"×"', () => fireEvent.click(byId('create-album-close'))],
    ['"Cancel"', () => fireEvent.click(byId('create-album-cancel'))],
    ['Escape', () => fireEvent.keyDown(byId('album-name'), { key: 'Escape' })],
  ])('%s closes and forgets name and error', async (_, close) => {
    page.service.createAlbum.mockResolvedValue({ success: false, error: 'No' });
    const field = await openDialog();
    fireEvent.input(field, { target: { value: 'Trip' } });
    fireEvent.click(submit());
    await settle();
    close();
    expect(screen.queryByTestId('create-album-dialog')).toBeNull();
    fireEvent.click(byId('create-album'));
    expect((byId('album-name') as HTMLInputElement).value).toBe('');
    expect(screen.queryByTestId('create-album-error')).toBeNull();
  });
});

describe('context menus', () => {
  it('offers the album entries in order and builds their links', async () => {
    await show();
    rightClick(cards()[1]!);
    expect(menuLabels()).toEqual([
      '📂Open Album',
      '🔄Sync Folder to This Album',
      '⬆️Upload to This Album',
      '📋Copy Album ID',
    ]);
    expect(within(byId('context-menu')).getAllByRole('separator')).toHaveLength(1);
    chooseMenuEntry('Sync Folder to This Album');
    expect(pageLocation.value).toEqual({
      path: '/sync',
      search: '?albumId=103&albumName=Work%20%26%20notes%2F2024',
    });
    expect(screen.queryByTestId('context-menu')).toBeNull();
  });

  it.each([
    { entry: 'Upload to This Album', search: '?albumId=101&albumName=Holidays', path: '/' },
    { entry: 'Open Album', search: '', path: '/albums' },
  ])('"$entry" on an album', async ({ entry, path, search }) => {
    await show();
    rightClick(cards()[0]!);
    chooseMenuEntry(entry);
    expect(pageLocation.value).toEqual({ path, search });
    if (entry === 'Open Album')
      expect(page.service.viewAlbum).toHaveBeenCalledWith('tok', '101', 1, 50);
  });

  it('"Copy Album ID" writes the id alone', async () => {
    await show();
    rightClick(cards()[0]!);
    chooseMenuEntry('Copy Album ID');
    expect(clipboard).toHaveBeenCalledWith('101');
  });

  it('offers the folder entries with the open album in the sync link', async () => {
    page.service.viewAlbum.mockResolvedValue({
      success: true,
      data: { folders: [{ id: 102, name: 'Beach & sun (2)', files_count: 0 }] },
    });
    await show();
    fireEvent.click(cards()[0]!);
    await settle();
    rightClick(byId('folder-tile'));
    expect(menuLabels()).toEqual(['📂Open Folder', '🔄Sync Folder to Here', '⬆️Upload to Here']);
    chooseMenuEntry('Sync Folder to Here');
    expect(pageLocation.value.search).toBe(
      '?albumId=101&folderId=102&folderName=Beach%20%26%20sun%20(2)',
    );
    navigate('/albums');
    rightClick(byId('folder-tile'));
    chooseMenuEntry('Upload to Here');
    expect(pageLocation.value).toEqual({
      path: '/',
      search: '?albumId=102&albumName=Beach%20%26%20sun%20(2)',
    });
  });

  it('shows at most one menu, closes on an outside press or Escape, never the web view menu', async () => {
    await show();
    const view = byId('albums-view');
    expect(rightClick(view)).toBe(false);
    expect(screen.queryByTestId('context-menu')).toBeNull();
    fireEvent.mouseDown(cards()[1]!, { button: 2 });
    expect(rightClick(cards()[0]!, 30, 40)).toBe(false);
    fireEvent.mouseDown(cards()[1]!, { button: 2 });
    expect(screen.queryByTestId('context-menu')).toBeNull();
    rightClick(cards()[1]!, 50, 60);
    expect(screen.getAllByTestId('context-menu')).toHaveLength(1);
    fireEvent.mouseDown(within(byId('context-menu')).getByText('Open Album'));
    expect(screen.queryByTestId('context-menu')).not.toBeNull();
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByTestId('context-menu')).toBeNull();
  });

  it('places the menu inside the window', async () => {
    await show();
    Object.assign(window, { innerWidth: 800, innerHeight: 600 });
    rightClick(cards()[0]!, 700, 580);
    const style = byId('context-menu').style;
    expect([style.left, style.top]).toEqual(['600px', '420px']);
  });
});
