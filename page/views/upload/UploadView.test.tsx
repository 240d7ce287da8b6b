import { act, cleanup, fireEvent, screen } from '@testing-library/preact';
import type { ComponentChild } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UploadOptions } from '../../api/client';
import { uploadFailure } from '../../api/upload';
import { copyText } from '../../components/clipboard';
import { navigate } from '../../router';
import type { AuthStore } from '../../stores/auth-store';
import { renderInPage, testPage, type FakeService, type TestPage } from '../../testing/page';
import { UploadView } from './UploadView';

vi.mock('../../components/clipboard', () => ({ copyText: vi.fn() }));

type UploadAnswer = Record<string, unknown>;
type ListAlbumsAnswer = Record<string, unknown>;

interface RunningUpload {
  file: File;
  token?: string;
  albumId?: string;
  progress?: (percent: number) => void;
  finish: (answer: unknown) => void;
  fail: (failure: unknown) => void;
}

let uploads: RunningUpload[] = [];
let page: TestPage;
let auth: AuthStore;
let addToAlbum: FakeService['addImagesToAlbum'];
let albumList: FakeService['listAlbums'];
const clipboard = vi.mocked(copyText);
const render = (ui: ComponentChild) => renderInPage(ui, page);

// Stands in for the client's upload, aborting as it does when the row's signal fires.
function runningUpload(file: File, options: UploadOptions = {}): Promise<unknown> {
  return new Promise((finish, fail) => {
    options.signal?.addEventListener('abort', () => fail(new Error('Upload cancelled')));
    uploads.push({
      file,
      token: options.token,
      albumId: options.albumId,
      progress: options.onProgress,
      finish,
      fail,
    });
  });
}

const MB = 1024 * 1024;
const image = (name: string, size = 1000) =>
  new File([new Uint8Array(size)], name, { type: 'image/png' });
const done = (name: string): UploadAnswer => ({
  files: {
    code: 200,
    name,
    url: `https://img.test/${name}.png`,
    view_url: `https://service.test/i/${name}`,
    thumbnail_url: `https://img.test/${name}.th.png`,
  },
});

async function settle() {
  await act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });
}

function drop(...files: File[]) {
  fireEvent.drop(screen.getByTestId('drop-zone'), { dataTransfer: { files } });
}

async function finish(index: number, answer: unknown) {
  uploads[index]!.finish(answer);
  await settle();
}

function advance(ms: number) {
  act(() => void vi.advanceTimersByTime(ms));
}

function chooseAlbum(id: string) {
  fireEvent.change(screen.getByTestId('album-select'), { target: { value: id } });
}

const rows = () => screen.queryAllByTestId('queue-row');
const statuses = () => screen.queryAllByTestId('queue-status').map((s) => s.textContent);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date', 'performance'] });
  vi.clearAllMocks();
  uploads = [];
  page = testPage();
  auth = page.stores.auth;
  addToAlbum = page.service.addImagesToAlbum;
  albumList = page.service.listAlbums;
  page.service.uploadImage.mockImplementation(runningUpload);
  albumList.mockResolvedValue({ success: true, data: { albums: [] } });
  addToAlbum.mockResolvedValue({});
  clipboard.mockResolvedValue(true);
  navigate('/');
});
afterEach(() => {
  cleanup();
  page.stores.uploads.dispose();
  vi.useRealTimers();
});

describe('album batch', () => {
  beforeEach(() => {
    auth.setCredentials('1', 'demo', 'tok');
    navigate('/?albumId=7&albumName=Trip');
  });

  it('sends two uploads finished 1.5 s apart in one call, 2 s after the second', async () => {
    render(<UploadView />);
    drop(image('a.png'), image('b.png'));
    expect(uploads.map((u) => [u.token, u.albumId])).toEqual([
      ['tok', '7'],
      ['tok', '7'],
    ]);
    await finish(1, done('second-first'));
    advance(1500);
    await finish(0, done('first-second'));
    advance(1999);
    expect(addToAlbum).not.toHaveBeenCalled();
    advance(1);
    expect(addToAlbum).toHaveBeenCalledTimes(1);
    expect(addToAlbum).toHaveBeenCalledWith('tok', '7', ['second-first', 'first-second']);
    advance(10_000);
    expect(addToAlbum).toHaveBeenCalledTimes(1);
  });

  it('holds the names while no album is chosen and sends them to the album chosen later', async () => {
    albumList.mockResolvedValue({
      success: true,
      data: {
        albums: [
          { id: 7, title: 'Trip' },
          { id: 9, title: 'Other' },
        ],
      },
    });
    render(<UploadView />);
    await settle();
    drop(image('a.png'));
    await finish(0, done('n1'));
    advance(1000);
    chooseAlbum('');
    advance(10_000);
    expect(addToAlbum).not.toHaveBeenCalled();
    chooseAlbum('9');
    advance(1999);
    expect(addToAlbum).not.toHaveBeenCalled();
    advance(1);
    expect(addToAlbum).toHaveBeenCalledWith('tok', '9', ['n1']);
  });

  it('a logout during the wait holds the names back', async () => {
    render(<UploadView />);
    drop(image('a.png'));
    await finish(0, done('n1'));
    act(() => auth.logout());
    advance(10_000);
    expect(addToAlbum).not.toHaveBeenCalled();
  });

  it('goes on while the view is left: uploads finished meanwhile are sent too', async () => {
    const view = render(<UploadView />);
    drop(image('a.png'), image('b.png'));
    await finish(0, done('n1'));
    view.unmount();
    navigate('/albums');
    await finish(1, done('n2'));
    advance(1999);
    expect(addToAlbum).not.toHaveBeenCalled();
    advance(1);
    expect(addToAlbum).toHaveBeenCalledExactlyOnceWith('tok', '7', ['n1', 'n2']);
  });
});

describe('album selector', () => {
  it('is absent without a token; uploads then carry no token and only a route album id', async () => {
    navigate('/?albumId=7');
    render(<UploadView />);
    expect(screen.queryByTestId('album-select')).toBeNull();
    drop(image('a.png'));
    expect([uploads[0]?.token, uploads[0]?.albumId]).toEqual([undefined, '7']);
    await finish(0, done('n1'));
    advance(10_000);
    expect(addToAlbum).not.toHaveBeenCalled();
    expect(albumList).not.toHaveBeenCalled();
  });

  it.each([
    ['/?albumId=55&albumName=Sub%20folder', 'Sub folder'],
    ['/?albumId=55', 'Selected Album'],
  ])('keeps a preselected album missing from the list: %s', async (route, title) => {
    auth.setCredentials('1', 'demo', 'tok');
    navigate(route);
    albumList.mockResolvedValue({ success: true, data: { albums: [{ id: 1, title: 'Trip' }] } });
    render(<UploadView />);
    await settle();
    const select = screen.getByTestId<HTMLSelectElement>('album-select');
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual([
      'None (just upload)',
      `📁 ${title}`,
      '📁 Trip',
    ]);
    expect(select.value).toBe('55');
    expect(screen.getByText('Images will be added to this album after upload')).toBeTruthy();
    drop(image('a.png'));
    expect(screen.getByTestId('queue-target').textContent).toBe(`→ ${title}`);
  });

  it('keeps its list when the album list fails or is not a success', async () => {
    auth.setCredentials('1', 'demo', 'tok');
    navigate('/?albumId=3&albumName=Mine');
    const answers: (ListAlbumsAnswer | Error)[] = [{ success: false }, new Error('offline')];
    for (const answer of answers) {
      if (answer instanceof Error) albumList.mockRejectedValueOnce(answer);
      else albumList.mockResolvedValueOnce(answer);
      const view = render(<UploadView />);
      await settle();
      const select = screen.getByTestId<HTMLSelectElement>('album-select');
      expect(Array.from(select.options).map((o) => o.textContent)).toEqual([
        'None (just upload)',
        '📁 Mine',
      ]);
      view.unmount();
    }
  });
});

describe('album list answers', () => {
  it.each<[string, unknown]>([
    ['null', null],
    ['a list', [{ id: 1, title: 'Trip' }]],
    ['a number', 1],
    ['a text', 'albums'],
    ['an empty record', {}],
    ['success as text', { success: 'true', data: { albums: [{ id: 1, title: 'Trip' }] } }],
  ])('%s leaves the selector as it was', async (_, answer) => {
    auth.setCredentials('1', 'demo', 'tok');
    navigate('/?albumId=3&albumName=Mine');
    albumList.mockResolvedValue(answer);
    render(<UploadView />);
    await settle();
    const select = screen.getByTestId<HTMLSelectElement>('album-select');
    expect(Array.from(select.options).map((o) => o.textContent)).toEqual([
      'None (just upload)',
      '📁 Mine',
    ]);
  });

  it('skips entries without an id and shows numeric titles as text', async () => {
    auth.setCredentials('1', 'demo', 'tok');
    albumList.mockResolvedValue({
      success: true,
      data: { albums: [null, { title: 'No id' }, { id: 4, title: 2024 }, 'x'] },
    });
    render(<UploadView />);
    await settle();
    const select = screen.getByTestId<HTMLSelectElement>('album-select');
    expect(Array.from(select.options).map((o) => [o.value, o.textContent])).toEqual([
      ['', 'None (just upload)'],
      ['4', '📁 2024'],
    ]);
  });
});

describe('adding files', () => {
  it('applies the session limits from the store', () => {
    auth.setUserContext({ logged_in: false }, { maxfilesize: 1, maxuploads: 5 });
    render(<UploadView />);
    expect(screen.getByText('JPG, PNG, GIF, JPEG, WEBP - Max 1MB')).toBeTruthy();
    drop(image('big.png', MB + 1), image('exact.png', MB));
    drop(...['1', '2', '3', '4', '5', '6'].map((n) => image(`${n}.jpg`)));
    expect(uploads.map((u) => u.file.name)).toEqual([
      'exact.png',
      '1.jpg',
      '2.jpg',
      '3.jpg',
      '4.jpg',
    ]);
    expect(screen.getByTestId('queue-title').textContent).toBe('Upload Queue (5)');
  });

  it('names each file a batch leaves out and why, until dismissed or the next batch', () => {
    auth.setUserContext({ logged_in: true }, { maxfilesize: 53, maxuploads: 4 });
    render(<UploadView />);
    const leftOut = () => screen.queryAllByTestId('left-out-file').map((item) => item.textContent);
    drop(image('a.png'));
    expect(screen.queryByTestId('left-out')).toBeNull();
    drop(image('b.png'), image('Harbour at dusk.jpg', 63 * MB), image('notes.txt'), image('c.png'));
    expect(uploads.map((u) => u.file.name)).toEqual(['a.png', 'b.png']);
    expect(screen.getByTestId('left-out').textContent).toContain('3 files were left out');
    expect(leftOut()).toEqual([
      'Harbour at dusk.jpg: too large (the limit is 53 MB)',
      'notes.txt: type not accepted (JPG, PNG, GIF, WEBP, ICO)',
      'c.png: no room in the queue (4 files at most)',
    ]);
    fireEvent.click(screen.getByTestId('left-out-dismiss'));
    expect(screen.queryByTestId('left-out')).toBeNull();
    drop(image('d.png'), image('e.png'), image('f.png'));
    expect(leftOut()).toEqual(['f.png: no room in the queue (4 files at most)']);
    expect(screen.getByTestId('left-out').textContent).toContain('1 file was left out');
  });

  it('takes pasted images and ignores other pasted content', () => {
    const view = render(<UploadView />);
    const paste = (items: { type: string; file: File | null }[]) => {
      const event = new Event('paste', { bubbles: true });
      Object.defineProperty(event, 'clipboardData', {
        value: { items: items.map(({ type, file }) => ({ type, getAsFile: () => file })) },
      });
      act(() => void document.body.dispatchEvent(event));
    };
    paste([{ type: 'text/plain', file: null }]);
    paste([{ type: 'image/png', file: image('clip.bmp') }]);
    expect(rows()).toHaveLength(0);
    paste([
      { type: 'text/html', file: null },
      { type: 'image/png', file: image('image.png') },
    ]);
    expect(uploads.map((u) => u.file.name)).toEqual(['image.png']);
    view.unmount();
    paste([{ type: 'image/png', file: image('later.png') }]);
    expect(uploads).toHaveLength(1);
  });

  it('takes the files picked in the chooser', () => {
    render(<UploadView />);
    const input = screen.getByTestId<HTMLInputElement>('file-input');
    expect(input.accept).toBe('.jpg,.jpeg,.png,.gif,.ico,.webp');
    expect(input.multiple).toBe(true);
    Object.defineProperty(input, 'files', {
      value: [image('x.webp'), image('y.gif')],
      configurable: true,
    });
    fireEvent.change(input);
    expect(uploads.map((u) => u.file.name)).toEqual(['x.webp', 'y.gif']);
  });
});

describe('queue rows', () => {
  it('show the percentage, then the measured speed while uploading', () => {
    render(<UploadView />);
    drop(image('a.png', 10 * MB));
    expect(statuses()).toEqual(['0%']);
    act(() => uploads[0]!.progress?.(10));
    expect(statuses()).toEqual(['10%']);
    advance(600);
    act(() => uploads[0]!.progress?.(40));
    expect(statuses()).toEqual(['40% - 6.7 MB/s']);
  });

  it.each<[string, UploadAnswer | Error, string]>([
    ['success with a text code', { files: { code: '200', url: 'u' } }, 'Done'],
    ['service refusal', { files: { code: 400, status: 'File too large' } }, 'File too large'],
    ['refusal without text', { files: { code: '500' } }, 'Upload failed'],
    [
      'refusal with an error page for its reason',
      {
        files: { code: 502, status: '<!DOCTYPE html>\n<html><title>Bad Gateway</title>\n</html>' },
      },
      'Bad Gateway',
    ],
    ['answer without a files record', {}, 'Upload failed'],
    ['server error', new Error('Server error (502): <html>'), 'Server error (502): <html>'],
    ['cancelled', new Error('Upload cancelled'), 'Upload cancelled'],
    ['failure without text', new Error(''), 'Failed'],
  ])('%s reads "%s"', async (_case, outcome, text) => {
    render(<UploadView />);
    drop(image('a.png'));
    if (outcome instanceof Error) uploads[0]!.fail(outcome);
    else uploads[0]!.finish(outcome);
    await settle();
    expect(statuses()).toEqual([text]);
    expect(rows()[0]?.dataset.status).toBe(text === 'Done' ? 'done' : 'error');
  });

  it.each<[string, unknown]>([
    ['null', null],
    ['a list', [{ files: { code: 200 } }]],
    ['a number', 200],
    ['a text', 'ok'],
    ['an empty record', {}],
    ['files null', { files: null }],
    ['files a text', { files: '200' }],
  ])('an answer of %s fails the row with "Upload failed"', async (_, answer) => {
    auth.setCredentials('1', 'demo', 'tok');
    navigate('/?albumId=7');
    render(<UploadView />);
    drop(image('a.png'));
    await finish(0, answer);
    expect(statuses()).toEqual(['Upload failed']);
    expect(rows()[0]?.dataset.status).toBe('error');
    advance(10_000);
    expect(addToAlbum).not.toHaveBeenCalled();
  });

  it('a failed row uploads the same file again in place on Retry', async () => {
    render(<UploadView />);
    drop(image('a.png'));
    uploads[0]!.fail(new Error('Upload failed'));
    await settle();
    fireEvent.click(screen.getByTestId('retry-upload'));
    expect(uploads).toHaveLength(2);
    expect(uploads[1]!.file).toBe(uploads[0]!.file);
    expect(statuses()).toEqual(['0%']);
    await finish(1, done('a'));
    expect(rows()).toHaveLength(1);
    expect(statuses()).toEqual(['Done']);
    expect(screen.queryByTestId('retry-upload')).toBeNull();
  });

  it('copies a finished row link in each format and confirms it briefly', async () => {
    render(<UploadView />);
    drop(image('cat.png'));
    await finish(0, done('cat'));
    const url = 'https://img.test/cat.png';
    const cases: [string, string][] = [
      ['copy-url', url],
      ['copy-markdown', `![cat.png](${url})`],
      ['copy-html', `<img src="${url}" alt="cat.png">`],
      ['copy-bbcode', `[img]${url}[/img]`],
    ];
    for (const [button, text] of cases) {
      fireEvent.click(screen.getByTestId(button));
      await settle();
      expect(clipboard).toHaveBeenLastCalledWith(text);
    }
    expect(screen.getByText('Copied')).toBeTruthy();
    advance(1500);
    expect(screen.queryByText('Copied')).toBeNull();
    const view = screen.getByTestId('view-link');
    expect(view.getAttribute('href')).toBe('https://service.test/i/cat');
    expect(view.getAttribute('target')).toBe('_blank');
    expect(view.getAttribute('rel')).toBe('noopener noreferrer');
  });

  it('hides a thumbnail that fails to load', async () => {
    render(<UploadView />);
    drop(image('a.png'));
    await finish(0, done('a'));
    fireEvent.error(screen.getByTestId('queue-thumb'));
    expect(screen.queryByTestId('queue-thumb')).toBeNull();
  });
});

describe('a queue that outlives the view', () => {
  it('shows every row as it stands when the view is shown again', async () => {
    const first = render(<UploadView />);
    drop(image('a.png', 10 * MB), image('b.png'), image('c.png'));
    act(() => uploads[0]!.progress?.(40));
    await finish(1, done('b'));
    first.unmount();
    uploads[2]!.fail(new Error('Upload failed'));
    await settle();

    render(<UploadView />);
    expect(rows().map((row) => row.dataset.status)).toEqual(['uploading', 'done', 'error']);
    expect(statuses()).toEqual(['40%', 'Done', 'Upload failed']);
    expect(screen.getByTestId('view-link').getAttribute('href')).toBe('https://service.test/i/b');
    await finish(0, done('a'));
    expect(statuses()).toEqual(['Done', 'Done', 'Upload failed']);
  });

  it('keeps the chosen album', async () => {
    auth.setCredentials('1', 'demo', 'tok');
    albumList.mockResolvedValue({ success: true, data: { albums: [{ id: 9, title: 'Other' }] } });
    const first = render(<UploadView />);
    await settle();
    chooseAlbum('9');
    first.unmount();
    render(<UploadView />);
    await settle();
    expect(screen.getByTestId<HTMLSelectElement>('album-select').value).toBe('9');
    drop(image('a.png'));
    expect(uploads[0]?.albumId).toBe('9');
  });
});

describe('a change of account', () => {
  const accountChanges: [string, () => void][] = [
    ['a logout', () => auth.logout()],
    ['a login as another user', () => auth.setCredentials('2', 'other', 'tok2')],
  ];

  it.each(accountChanges)(
    '%s clears the rows, the album and the names not yet sent',
    async (_, change) => {
      auth.setCredentials('1', 'demo', 'tok');
      albumList.mockResolvedValue({ success: true, data: { albums: [{ id: 9, title: 'Mine' }] } });
      render(<UploadView />);
      await settle();
      chooseAlbum('9');
      drop(image('a.png'), image('b.png'), image('c.png'));
      await finish(0, done('n1'));
      uploads[1]!.fail(new Error('Upload failed'));
      await settle();
      expect(rows()).toHaveLength(3);

      act(change);
      expect(rows()).toHaveLength(0);
      // The upload under way goes on for the first account, without a row.
      await finish(2, done('n3'));
      expect(rows()).toHaveLength(0);
      auth.setCredentials('2', 'other', 'tok2');
      await settle();
      expect(screen.getByTestId<HTMLSelectElement>('album-select').value).toBe('');
      chooseAlbum('9');
      advance(10_000);
      expect(addToAlbum).not.toHaveBeenCalled();
    },
  );

  it('keeps the rows of a guest who then logs in', async () => {
    render(<UploadView />);
    drop(image('a.png'));
    await finish(0, done('n1'));
    act(() => auth.setCredentials('1', 'demo', 'tok'));
    expect(statuses()).toEqual(['Done']);
  });
});

describe('uploads that fail for a while', () => {
  const busy = () =>
    uploadFailure('Server error (503): busy', { kind: 'status', status: 503, retryAfter: '3' });
  const reset = () => uploadFailure('Upload failed', { kind: 'network', error: 'reset' });
  const lost = () => uploadFailure('Upload failed', { kind: 'network', error: 'answer-lost' });

  it('go again after the wait, the row reading "Retrying…" meanwhile', async () => {
    render(<UploadView />);
    drop(image('a.png'));
    uploads[0]!.fail(busy());
    await settle();
    expect(statuses()).toEqual(['Retrying…']);
    expect(screen.queryByTestId('retry-upload')).toBeNull();
    advance(2999);
    expect(uploads).toHaveLength(1);
    advance(1);
    expect(uploads).toHaveLength(2);
    expect(uploads[1]!.file).toBe(uploads[0]!.file);
    await finish(1, done('a'));
    expect(statuses()).toEqual(['Done']);
  });

  it('a 429 holds every row that goes again until its wait is over', async () => {
    render(<UploadView />);
    drop(image('a.png'), image('b.png'));
    uploads[0]!.fail(
      uploadFailure('Server error (429): slow', { kind: 'status', status: 429, retryAfter: '5' }),
    );
    await settle();
    uploads[1]!.fail(reset());
    await settle();
    advance(4999);
    expect(uploads).toHaveLength(2);
    advance(1);
    expect(uploads.map((upload) => upload.file.name)).toEqual(['a.png', 'b.png', 'a.png', 'b.png']);
  });

  it('fail for good after five attempts in all, with the last failure', async () => {
    render(<UploadView />);
    drop(image('a.png'));
    for (let attempt = 0; attempt < 5; attempt += 1) {
      uploads[attempt]!.fail(reset());
      await settle();
      advance(10_000);
    }
    expect(uploads).toHaveLength(5);
    expect(statuses()).toEqual(['Upload failed']);
  });

  it('are not sent again when the answer was lost after the whole file went out', async () => {
    render(<UploadView />);
    drop(image('a.png'));
    uploads[0]!.fail(lost());
    await settle();
    advance(60_000);
    expect(uploads).toHaveLength(1);
    expect(statuses()).toEqual(['the answer was lost; the image may be stored']);
    fireEvent.click(screen.getByTestId('retry-upload'));
    expect(uploads).toHaveLength(2);
  });

  it('a refusal or a plain failure is not sent again', async () => {
    render(<UploadView />);
    drop(image('a.png'), image('b.png'));
    uploads[0]!.fail(new Error('Server error (404): gone'));
    await finish(1, { files: { code: 400, status: 'Bad type' } });
    advance(60_000);
    expect(uploads).toHaveLength(2);
    expect(statuses()).toEqual(['Server error (404): gone', 'Bad type']);
  });

  it('a cancel while waiting ends the row and nothing goes again', async () => {
    render(<UploadView />);
    drop(image('a.png'));
    uploads[0]!.fail(busy());
    await settle();
    fireEvent.click(screen.getByTestId('cancel-upload'));
    advance(10_000);
    expect(uploads).toHaveLength(1);
    expect(statuses()).toEqual(['Upload cancelled']);
  });
});

describe('cancelling a row', () => {
  it('offers Cancel only while uploading; the cancelled row reads "Upload cancelled"', async () => {
    render(<UploadView />);
    drop(image('a.png'), image('b.png'));
    await finish(1, done('b'));
    expect(screen.getAllByTestId('cancel-upload')).toHaveLength(1);
    fireEvent.click(screen.getByTestId('cancel-upload'));
    await settle();
    expect(statuses()).toEqual(['Upload cancelled', 'Done']);
    expect(rows()[0]?.dataset.status).toBe('error');
    expect(screen.queryByTestId('cancel-upload')).toBeNull();
  });

  it('a cancelled row can be uploaded again, and a late progress report of the old one is ignored', async () => {
    render(<UploadView />);
    drop(image('a.png', 10 * MB));
    const cancelled = uploads[0]!;
    fireEvent.click(screen.getByTestId('cancel-upload'));
    await settle();
    fireEvent.click(screen.getByTestId('retry-upload'));
    act(() => cancelled.progress?.(90));
    expect(statuses()).toEqual(['0%']);
    await finish(1, done('a'));
    expect(statuses()).toEqual(['Done']);
  });
});

describe('queue actions', () => {
  it('Copy All URLs writes the finished links in queue order, or nothing', async () => {
    render(<UploadView />);
    drop(image('a.png'), image('b.png'), image('c.png'), image('d.png'));
    fireEvent.click(screen.getByTestId('copy-all-urls'));
    expect(clipboard).not.toHaveBeenCalled();
    await finish(2, done('c'));
    await finish(0, done('a'));
    uploads[1]!.fail(new Error('Upload failed'));
    await finish(3, done('d'));
    fireEvent.click(screen.getByTestId('copy-all-urls'));
    expect(clipboard).toHaveBeenCalledWith(
      'https://img.test/a.png\nhttps://img.test/c.png\nhttps://img.test/d.png',
    );
  });

  it('Clear Done keeps failed and running rows, which still count against the limit', async () => {
    auth.setUserContext(null, { maxfilesize: 1, maxuploads: 3 });
    render(<UploadView />);
    drop(image('a.png'), image('b.png'), image('c.png'));
    await finish(0, done('a'));
    uploads[1]!.fail(new Error('Upload failed'));
    await settle();
    fireEvent.click(screen.getByTestId('clear-done'));
    expect(statuses()).toEqual(['Upload failed', '0%']);
    drop(image('d.png'), image('e.png'));
    expect(uploads.map((u) => u.file.name)).toEqual(['a.png', 'b.png', 'c.png', 'd.png']);
  });
});
