import { act, cleanup, fireEvent, screen, within } from '@testing-library/preact';
import { afterEach, beforeEach, describe, expect, it, vi, type MockInstance } from 'vitest';
import { copyText } from '../../components/clipboard';
import { deferred } from '../../testing/deferred';
import { renderInPage, testPage, type TestPage } from '../../testing/page';
import { MyImagesView } from './MyImagesView';

vi.mock('../../components/clipboard', () => ({ copyText: vi.fn() }));

const image = (id: number, title = `Image ${id}`) => ({
  id,
  title,
  thumbnail: `http://img/${id}.th.png`,
  size_formatted: `${id} KB`,
  full_url: `http://img/${id}.png`,
  view_url: `http://svc/image/${id}`,
});
const listAnswer = (ids: number[], totalPages = 3) => ({
  success: true,
  data: ids.map((id) => image(id)),
  pagination: { total_pages: totalPages },
});
// Page n holds ids n*10+1 and n*10+2.
const pageIds = (n: number) => [n * 10 + 1, n * 10 + 2];

let page: TestPage;
let confirm: MockInstance<(message?: string) => boolean>;
const clipboard = vi.mocked(copyText);

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

async function show() {
  renderInPage(<MyImagesView />, page);
  await settle();
}

const byId = (id: string) => screen.getByTestId(id);
const maybe = (id: string) => screen.queryByTestId(id);
const shownIds = () => screen.queryAllByTestId('image-tile').map((tile) => tile.dataset.imageId);
const tile = (id: number) =>
  screen.getAllByTestId('image-tile').find((element) => element.dataset.imageId === String(id))!;
const inTile = (id: number, testId: string) => within(tile(id)).getByTestId(testId);
async function search(text: string) {
  fireEvent.input(byId('image-search'), { target: { value: text } });
  fireEvent.keyDown(byId('image-search'), { key: 'Enter' });
  await settle();
}
async function goNext() {
  fireEvent.click(byId('pager-next'));
  await settle();
}

beforeEach(() => {
  vi.clearAllMocks();
  page = testPage();
  page.stores.auth.setCredentials('1', 'demo', 'tok');
  page.service.listMyImages.mockImplementation((_token, n = 1) =>
    Promise.resolve(listAnswer(pageIds(n))),
  );
  page.service.searchMyImages.mockResolvedValue({ success: true, data: [image(7, 'Sunset')] });
  page.service.deleteImage.mockResolvedValue({ success: true });
  confirm = vi.spyOn(window, 'confirm').mockReturnValue(true);
  clipboard.mockResolvedValue(true);
});
afterEach(cleanup);

describe('my images list', () => {
  it('invites to log in without a session', async () => {
    page.stores.auth.logout();
    await show();
    expect(screen.getByTestId('logged-out-notice').textContent).toBe('Login to view your images');
    expect(page.service.listMyImages).not.toHaveBeenCalled();
  });

  it('loads page 1 of 20, newest uploads first, showing "Loading..." meanwhile', async () => {
    const answer = deferred<unknown>();
    page.service.listMyImages.mockReturnValueOnce(answer.promise);
    await show();
    expect(screen.getByText('Loading...')).toBeTruthy();
    expect(page.service.listMyImages).toHaveBeenCalledWith('tok', 1, 20, 'uploaded', 'desc');
    answer.resolve(listAnswer([11, 12]));
    await settle();
    expect(shownIds()).toEqual(['11', '12']);
    const thumb = within(tile(11)).getByRole('img') as HTMLImageElement;
    expect([thumb.getAttribute('src'), thumb.alt, thumb.getAttribute('loading')]).toEqual([
      'http://img/11.th.png',
      'Image 11',
      'lazy',
    ]);
    expect(tile(11).textContent).toContain('11 KB');
  });

  it('pages between the first and the last page', async () => {
    await show();
    const previous = () => byId('pager-previous') as HTMLButtonElement;
    const next = () => byId('pager-next') as HTMLButtonElement;
    expect([byId('pager-text').textContent, previous().disabled, next().disabled]).toEqual([
      'Page 1 of 3',
      true,
      false,
    ]);
    await goNext();
    await goNext();
    expect(page.service.listMyImages.mock.calls.map((call) => call[1])).toEqual([1, 2, 3]);
    expect([byId('pager-text').textContent, previous().disabled, next().disabled]).toEqual([
      'Page 3 of 3',
      false,
      true,
    ]);
    expect(shownIds()).toEqual(['31', '32']);
    fireEvent.click(previous());
    await settle();
    expect(shownIds()).toEqual(['21', '22']);
  });

  it.each([
    { name: 'one page', answer: listAnswer([1], 1) },
    { name: 'no page count', answer: { success: true, data: [image(1)] } },
  ])('shows no pager with $name', async ({ answer }) => {
    page.service.listMyImages.mockResolvedValue(answer);
    await show();
    expect(shownIds()).toEqual(['1']);
    expect(maybe('pager')).toBeNull();
  });

  it.each([
    { name: 'a failure', answer: () => Promise.reject(new Error('offline')) },
    { name: 'an unsuccessful answer', answer: () => Promise.resolve({ success: false }) },
  ])('keeps the images shown after $name', async ({ answer }) => {
    await show();
    page.service.listMyImages.mockImplementation(answer);
    await goNext();
    expect(shownIds()).toEqual(['11', '12']);
    expect(byId('pager-text').textContent).toBe('Page 2 of 3');
  });

  it('says the service could not be reached, keeps the images shown and tries again', async () => {
    await show();
    expect(maybe('unreachable')).toBeNull();
    page.service.listMyImages.mockRejectedValue(new Error('offline'));
    await goNext();
    expect(byId('unreachable').textContent).toContain('The service could not be reached.');
    expect(shownIds()).toEqual(['11', '12']);

    page.service.listMyImages.mockImplementation((_token, n = 1) =>
      Promise.resolve(listAnswer(pageIds(n))),
    );
    fireEvent.click(byId('unreachable-retry'));
    await settle();
    expect(page.service.listMyImages.mock.calls.at(-1)?.[1]).toBe(2);
    expect(maybe('unreachable')).toBeNull();
    expect(shownIds()).toEqual(['21', '22']);
  });

  it('never says "No images yet" when the first load could not reach the service', async () => {
    page.service.listMyImages.mockRejectedValue(new TypeError('Load failed'));
    await show();
    expect(byId('unreachable').textContent).toContain('The service could not be reached.');
    expect(maybe('images-empty')).toBeNull();
    expect(screen.queryByText('No images yet. Upload some first!')).toBeNull();
  });

  it('drops a page answer that arrives after a later search', async () => {
    await show();
    const second = deferred<unknown>();
    page.service.listMyImages.mockReturnValueOnce(second.promise);
    await goNext();
    await search('sun');
    second.resolve(listAnswer([21]));
    await settle();
    expect(shownIds()).toEqual(['7']);
  });
});

describe('a thumbnail that cannot be loaded', () => {
  it('leaves a square that names the image instead of its alternative text', async () => {
    await show();
    const picture = tile(11).querySelector('img')!;
    fireEvent.error(picture);
    expect(tile(11).querySelector('img')).toBeNull();
    expect(inTile(11, 'tile-thumb-missing').getAttribute('aria-label')).toBe('Image 11');
    expect(inTile(11, 'image-select')).toBeTruthy();
    expect(tile(12).querySelector('img')).not.toBeNull();
  });
});

describe('search', () => {
  it('searches the trimmed text, shows one batch without pager and the results line', async () => {
    await show();
    await goNext();
    await search('  sun ');
    expect(page.service.searchMyImages).toHaveBeenCalledWith('tok', 'sun', 20);
    expect(shownIds()).toEqual(['7']);
    expect(maybe('pager')).toBeNull();
    expect(byId('results-line').textContent).toBe('Searching for "  sun " — 1 result');
    fireEvent.input(byId('image-search'), { target: { value: 'moon' } });
    expect(byId('results-line').textContent).toBe('Searching for "moon" — 1 result');
    expect(shownIds()).toEqual(['7']);
  });

  it('says when nothing matches', async () => {
    page.service.searchMyImages.mockResolvedValue({ success: true, data: [] });
    await show();
    await search('zzz');
    expect(byId('images-empty').textContent).toBe('No images match your search');
    expect(byId('results-line').textContent).toBe('Searching for "zzz" — 0 results');
  });

  it.each([
    { name: 'a blank search', leave: () => search('   ') },
    { name: '"Clear"', leave: async () => fireEvent.click(byId('clear-search')) },
  ])('$name returns to page 1 of the list', async ({ leave }) => {
    await show();
    await search('sun');
    await leave();
    await settle();
    expect(maybe('results-line')).toBeNull();
    expect(maybe('clear-search')).toBeNull();
    expect(page.service.listMyImages).toHaveBeenLastCalledWith('tok', 1, 20, 'uploaded', 'desc');
    expect(shownIds()).toEqual(['11', '12']);
    expect(byId('pager-text').textContent).toBe('Page 1 of 3');
  });

  it('"Clear" empties the field', async () => {
    await show();
    await search('sun');
    fireEvent.click(byId('clear-search'));
    expect((byId('image-search') as HTMLInputElement).value).toBe('');
  });

  it('drops a search answer that arrives after "Clear"', async () => {
    const late = deferred<unknown>();
    page.service.searchMyImages.mockReturnValue(late.promise);
    await show();
    await search('sun');
    fireEvent.click(byId('clear-search'));
    await settle();
    late.resolve({ success: true, data: [image(7)] });
    await settle();
    expect(shownIds()).toEqual(['11', '12']);
  });
});

describe('deleting', () => {
  it('deletes one image after "Delete this image?", keeping the page as it is', async () => {
    await show();
    fireEvent.click(inTile(11, 'image-delete'));
    await settle();
    expect(confirm).toHaveBeenCalledWith('Delete this image?');
    expect(page.service.deleteImage).toHaveBeenCalledWith('tok', '11');
    expect(shownIds()).toEqual(['12']);
    expect(page.service.listMyImages).toHaveBeenCalledTimes(1);
    expect(maybe('lightbox')).toBeNull();
  });

  it.each([
    { name: 'declined', agree: false, answer: { success: true } },
    { name: 'refused', agree: true, answer: { success: false } },
  ])('keeps the image when the deletion is $name', async ({ agree, answer }) => {
    confirm.mockReturnValue(agree);
    page.service.deleteImage.mockResolvedValue(answer);
    await show();
    fireEvent.click(inTile(11, 'image-select'));
    fireEvent.click(inTile(11, 'image-delete'));
    await settle();
    expect(shownIds()).toEqual(['11', '12']);
    expect(byId('delete-selected').textContent).toBe('Delete Selected (1)');
  });

  it('shows "No images yet" without pager once the whole page is deleted', async () => {
    await show();
    fireEvent.click(inTile(11, 'image-delete'));
    fireEvent.click(inTile(12, 'image-delete'));
    await settle();
    expect(byId('images-empty').textContent).toBe('No images yet. Upload some first!');
    expect(maybe('pager')).toBeNull();
  });

  it('keeps the selection across pages and searches and deletes it all, failures staying selected', async () => {
    await show();
    fireEvent.click(inTile(11, 'image-select'));
    expect(inTile(11, 'image-select').textContent).toBe('✓');
    expect(tile(11).classList.contains('selected')).toBe(true);
    await goNext();
    fireEvent.click(inTile(21, 'image-select'));
    fireEvent.click(inTile(22, 'image-select'));
    fireEvent.click(inTile(22, 'image-select'));
    await search('sun');
    fireEvent.click(inTile(7, 'image-select'));
    expect(byId('delete-selected').textContent).toBe('Delete Selected (3)');

    const answers = [deferred<unknown>(), deferred<unknown>(), deferred<unknown>()];
    page.service.deleteImage
      .mockReturnValueOnce(answers[0]!.promise)
      .mockReturnValueOnce(answers[1]!.promise)
      .mockReturnValueOnce(answers[2]!.promise);
    fireEvent.click(byId('delete-selected'));
    expect(confirm).toHaveBeenCalledWith('Delete 3 images?');
    expect(page.service.deleteImage.mock.calls).toEqual([
      ['tok', '11'],
      ['tok', '21'],
      ['tok', '7'],
    ]);
    answers[2]!.resolve({ success: true });
    answers[0]!.reject(new Error('offline'));
    answers[1]!.resolve({ success: true });
    await settle();
    expect(shownIds()).toEqual([]);
    expect(byId('delete-selected').textContent).toBe('Delete Selected (1)');
    fireEvent.click(byId('clear-search'));
    await settle();
    expect(inTile(11, 'image-select').getAttribute('aria-checked')).toBe('true');
  });

  it('declining "Delete <count> images?" deletes nothing and keeps the selection', async () => {
    confirm.mockReturnValue(false);
    await show();
    fireEvent.click(inTile(11, 'image-select'));
    fireEvent.click(inTile(12, 'image-select'));
    fireEvent.click(byId('delete-selected'));
    expect(confirm).toHaveBeenCalledWith('Delete 2 images?');
    expect(page.service.deleteImage).not.toHaveBeenCalled();
    expect(byId('delete-selected').textContent).toBe('Delete Selected (2)');
  });
});

describe('lightbox', () => {
  async function openOn(id: number) {
    await show();
    fireEvent.click(inTile(id, 'image-open'));
    return byId('lightbox');
  }

  it('shows the image large with its links; the tile buttons do not open it', async () => {
    await show();
    fireEvent.click(inTile(11, 'image-select'));
    expect(maybe('lightbox')).toBeNull();
    fireEvent.click(inTile(11, 'image-open'));
    const box = byId('lightbox');
    const large = within(box).getAllByRole('img')[0] as HTMLImageElement;
    expect([large.getAttribute('src'), large.alt]).toEqual(['http://img/11.png', 'Image 11']);
    const view = within(box).getByTestId('view-on-tavrin');
    expect([view.getAttribute('href'), view.getAttribute('target')]).toEqual([
      'http://svc/image/11',
      '_blank',
    ]);
    expect(document.activeElement).toBe(within(box).getByTestId('lightbox-close'));
  });

  it('copies the link in each format and says "Copied"', async () => {
    const box = await openOn(11);
    fireEvent.click(within(box).getByTestId('copy-url'));
    await settle();
    expect(clipboard).toHaveBeenLastCalledWith('http://img/11.png');
    expect(within(box).getByText('Copied')).toBeTruthy();
    fireEvent.click(within(box).getByTestId('copy-markdown'));
    expect(clipboard).toHaveBeenLastCalledWith('![Image 11](http://img/11.png)');
  });

  it('closes on the backdrop and "×", not on a click inside, and gives focus back to the tile', async () => {
    const box = await openOn(12);
    fireEvent.click(within(box).getByText('Image 12', { selector: '.lightbox-title' }));
    expect(maybe('lightbox')).not.toBeNull();
    fireEvent.click(box);
    expect(maybe('lightbox')).toBeNull();
    expect(document.activeElement).toBe(inTile(12, 'image-open'));
    fireEvent.click(inTile(11, 'image-open'));
    fireEvent.click(byId('lightbox-close'));
    expect(maybe('lightbox')).toBeNull();
  });

  it('steps with the arrow keys within the grid and closes on Escape', async () => {
    await openOn(11);
    const shownTitle = () => byId('lightbox').querySelector('.lightbox-title')?.textContent;
    fireEvent.keyDown(document, { key: 'ArrowLeft' });
    expect(shownTitle()).toBe('Image 11');
    fireEvent.keyDown(document, { key: 'ArrowRight' });
    fireEvent.keyDown(document, { key: 'ArrowRight' });
    expect(shownTitle()).toBe('Image 12');
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(maybe('lightbox')).toBeNull();
    expect(document.activeElement).toBe(inTile(12, 'image-open'));
  });

  it.each([true, false])('"Delete" closes the lightbox whatever the answer (%s)', async (agree) => {
    confirm.mockReturnValue(agree);
    const box = await openOn(11);
    fireEvent.click(within(box).getByTestId('lightbox-delete'));
    expect(maybe('lightbox')).toBeNull();
    await settle();
    expect(shownIds()).toEqual(agree ? ['12'] : ['11', '12']);
  });
});
